/* Announces itself, then loads the library named by argument 1 and reports an error at
 * its library_site: an address in a module that did not exist at the announcement. */
#include <dlfcn.h>
#include <stdio.h>

#include "mvtrap.h"

char __MV_DBG_SRCPATH[MV_SRCPATH_SIZE];

int main(int argc, char** argv) {
  mv_announce();
  void* library = argc > 1 ? dlopen(argv[1], RTLD_NOW) : NULL;
  if (!library) {
    fprintf(stderr, "cannot load the library: %s\n", dlerror());
    return 2;
  }
  mv_error(mv_address(dlsym(library, "library_site")), "Error in a loaded library\r\n");
  return 0;
}
