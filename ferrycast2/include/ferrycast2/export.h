#pragma once
// The mark of what libferrycast2 exports. The library is built with hidden
// visibility, so that only the interface declared with this mark is visible
// to programs that link it; everything else stays inside the library.

#if defined(__GNUC__)
#define FERRYCAST2_API __attribute__((visibility("default")))
#else
#define FERRYCAST2_API
#endif
