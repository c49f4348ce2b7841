#include "machine_setup.h"

namespace doctor {

void setUpMachine() {}

}  // namespace doctor
