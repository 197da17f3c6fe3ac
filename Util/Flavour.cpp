// The definitions of Flavour.h. Which program this process is.
#include "Util/Flavour.h"
namespace Flavour {
Kind current = OSPREY;
}
