#include "host/keys.h"

#include "platform/machine.h"

namespace host {

void typePcKey(PcKey key) {
    if (key.extended)
        machine::typeExtendedKey(key.code);
    else
        machine::typeKey(key.code);
}

}  // namespace host
