# Form resources and other text resources live as files beside their units and are
# compiled into the binary as NUL-terminated character arrays.
#
#   mv_embed_resource(<target> <file> <symbol>)
#
# defines `extern const char <symbol>[];` (declare it where it is used).
function(mv_embed_resource target file symbol)
  get_filename_component(abs ${file} ABSOLUTE)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/resources/${symbol}.cpp)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DIN=${abs} -DOUT=${out} -DSYMBOL=${symbol}
            -P ${PROJECT_SOURCE_DIR}/cmake/EmbedResource.cmake
    DEPENDS ${abs} ${PROJECT_SOURCE_DIR}/cmake/EmbedResource.cmake
    COMMENT "Embedding resource ${file}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
endfunction()

# A package subsystem: the .cpp files and .form resources of the current folder become
# an object library that joins the package's shared library.  A folder without sources
# yet adds nothing.
function(mv_package_subsystem name)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_library(${name} OBJECT ${sources})
  target_link_libraries(${name} PUBLIC package_headers vcl_headers host_headers)
  file(GLOB resources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.form)
  foreach(res ${resources})
    get_filename_component(stem ${res} NAME_WE)
    mv_embed_resource(${name} ${res} ${stem}FormResource)
  endforeach()
  set_property(GLOBAL APPEND PROPERTY MV_PACKAGE_OBJECTS $<TARGET_OBJECTS:${name}>)
endfunction()
