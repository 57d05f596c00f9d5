/* Expat's configuration for our builds from Debian's source (cmake/WorkbookFromSource.cmake),
 * fixed instead of probed, with the features of Debian's own libexpat build. */
#ifndef EXPAT_CONFIG_H
#define EXPAT_CONFIG_H 1

/* Every target is little-endian (x86-64, WebAssembly). */
#define BYTEORDER 1234

#define HAVE_FCNTL_H 1
#define HAVE_INTTYPES_H 1
#define HAVE_MEMORY_H 1
#define HAVE_STDINT_H 1
#define HAVE_STDLIB_H 1
#define HAVE_STRING_H 1
#define HAVE_SYS_STAT_H 1
#define HAVE_SYS_TYPES_H 1
#define STDC_HEADERS 1

#define PACKAGE "expat"
#define PACKAGE_NAME "expat"
#define PACKAGE_TARNAME "expat"
#define PACKAGE_URL ""

/* The salt of the parser's hash tables, against inputs made to collide in them:
 * - Windows: rand_s (the parser's own choice on _WIN32, which needs nothing here);
 * - the page (emscripten): /dev/urandom, which emscripten backs with the browser's (or node's)
 *   cryptographic random numbers (its C library declares getrandom but does not have it);
 * - elsewhere: getrandom, then /dev/urandom. */
#if !defined(_WIN32)
#define HAVE_UNISTD_H 1
#define XML_DEV_URANDOM 1
#if !defined(__EMSCRIPTEN__)
#define HAVE_GETRANDOM 1
#endif
#endif

#define XML_CONTEXT_BYTES 1024
#define XML_DTD 1
#define XML_NS 1

#endif /* EXPAT_CONFIG_H */
