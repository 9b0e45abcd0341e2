#pragma once

#include <cstdio>
#include <cstdlib>

// A property of a reader that does not hold: the fuzzer keeps the input as a crash.
#define COMPROBAR(condicion)                                                                       \
    do {                                                                                           \
        if (!(condicion)) {                                                                        \
            std::fprintf(stderr, "%s:%d: no se cumple %s\n", __FILE__, __LINE__, #condicion);      \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)
