/*
 * Exports the library's version number and version string with C linkage.
 */
#include "corvane/Version.h"

extern "C" {
const double CorvaneVersionNumber = 1.0;
const unsigned char CorvaneVersionString[] = "@(#)PROGRAM:Corvane  PROJECT:ZarvoKit-1\n";
}
