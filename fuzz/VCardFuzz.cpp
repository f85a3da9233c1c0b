// The vCard reader on any text.
#include "fuzz/FuzzInput.h"
#include "platform/contacts/VCard.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto result = zt::readVCards(zt::fuzz::text(data, size));
    for (const auto& contact : result.contacts) (void)contact.fullName();
    return 0;
}
