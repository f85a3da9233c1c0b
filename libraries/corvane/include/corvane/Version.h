/*
 * Declares the Corvane library's version number and version string with C linkage.
 */
#pragma once

extern "C" {
extern const double CorvaneVersionNumber;
extern const unsigned char CorvaneVersionString[];
}
