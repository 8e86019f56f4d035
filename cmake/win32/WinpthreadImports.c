/* One object of the C++ library that vclhost.dll carries whole, its condition_variable_any
   compatibility code, was compiled against the DLL form of winpthread and reaches two of
   its functions through import pointers.  Linked statically, the library has no such
   pointers: these serve them. */
#include <pthread.h>

int (*_imp__pthread_mutex_init)(pthread_mutex_t*, const pthread_mutexattr_t*) = pthread_mutex_init;
int (*_imp__pthread_mutex_destroy)(pthread_mutex_t*) = pthread_mutex_destroy;
