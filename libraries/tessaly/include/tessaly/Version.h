/*
 * Declares the library's version number and identification string with C linkage.
 */
#pragma once

extern "C" {
extern const double TessalyVersionNumber;
extern const unsigned char TessalyVersionString[];
}
