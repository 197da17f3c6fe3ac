#include "Util/Flavour.h"
namespace Flavour {
Kind current = OSPREY;
}
