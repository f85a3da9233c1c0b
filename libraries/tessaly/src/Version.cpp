/*
 * Defines the version number and identification string declared with C linkage.
 */
#include "tessaly/Version.h"

extern "C" {
const double TessalyVersionNumber = 1.0;
const unsigned char TessalyVersionString[] = "@(#)PROGRAM:Tessaly  PROJECT:ZarvoKit-1\n";
}
