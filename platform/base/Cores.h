#pragma once
// How many decodes and workers can really run at once.

namespace zt {

// The cores this process may run on: its CPU set (as taskset or a container
// restricts it), not every core of the machine. At least 1.
unsigned usableCores();

}  // namespace zt
