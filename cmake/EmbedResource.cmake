# Script mode: turns the text file IN into a C++ source OUT defining SYMBOL.
file(READ ${IN} hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n  " bytes "${bytes}")
file(WRITE ${OUT} "// Generated from ${IN}; edit that file instead.\nextern const char ${SYMBOL}[];\nconst char ${SYMBOL}[] = {\n  ${bytes}0x00};\n")
