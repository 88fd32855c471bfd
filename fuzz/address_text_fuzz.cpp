// The texts an operator types: the new address of a unit (read strictly,
// part by part) and the target list's text (read permissively as hex and
// looked up in the table).  Whatever the text, the readings stay in range and
// agree with each other.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_invariant.h"
#include "protocol/address_text.h"
#include "protocol/hex.h"
#include "protocol/target_table.h"

namespace {

// Units 0000, 1A07 and FFFF, heard in that order.
vel::TargetTable knownUnits()
{
    vel::TargetTable table;
    for (vel::TargetId id : {vel::TargetId{0x00, 0x00}, vel::TargetId{0x1A, 0x07}, vel::TargetId{0xFF, 0xFF}}) {
        vel::DatagramBuffer bytes{};
        bytes[vel::wire::kReplyTargetId] = id[0];
        bytes[vel::wire::kReplyTargetId + 1] = id[1];
        table.AddTarget(vel::StatusReply(bytes));
    }
    return table;
}

void checkStrictReading(std::string_view text)
{
    const auto value = vel::StrictToInt(text);
    if (value)
        require(*value >= -0xFFFFFFFFLL && *value <= 0xFFFFFFFFLL, "StrictToInt stays within 32 bits");

    const auto octets = vel::ParseAddressText(text);
    if (!octets)
        return;
    std::size_t dots = 0;
    for (char ch : text)
        dots += ch == '.';
    require(dots == 3, "an accepted address has exactly three dots");
    // Each part on its own reads as the octet it gave.
    std::size_t start = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        const std::size_t end = i < 3 ? text.find('.', start) : text.size();
        const auto part = vel::StrictToInt(text.substr(start, end - start));
        require(part && *part == (*octets)[i], "an octet is its part's strict reading");
        start = end + 1;
    }
}

void checkListText(std::string_view text, const vel::TargetTable& table)
{
    const std::u16string wide(text.begin(), text.end());
    require(vel::HexToInt(text) == vel::HexToInt(std::u16string_view(wide)),
            "narrow and wide hex readings agree on single-byte text");

    const int index = table.FindTarget(text);
    require(index == table.FindTarget(std::u16string_view(wide)), "narrow and wide look-ups agree");
    require(index >= -1 && index < static_cast<int>(table.size()), "a look-up gives a table index or -1");
    if (text.empty()) {
        require(index == -1, "an empty text selects nothing");
        return;
    }
    const vel::TargetId key = vel::KeyBytes(vel::HexToInt(text));
    if (index >= 0)
        require(table.record(static_cast<std::size_t>(index)).targetId() == key, "the found unit has the text's key");
    else
        require(key != vel::TargetId{0, 0} && key != vel::TargetId{0x1A, 0x07} && key != vel::TargetId{0xFF, 0xFF},
                "a listed key is always found");
    // The key's own text finds the unit it names.
    if (index >= 0)
        require(table.FindTarget(vel::TargetKey(key)) == index, "a unit's key text selects it");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const vel::TargetTable table = knownUnits();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    checkStrictReading(text);
    checkListText(text, table);
    // Code units beyond one byte count as '?'.
    std::u16string wide;
    for (std::size_t i = 0; i + 1 < size; i += 2)
        wide.push_back(static_cast<char16_t>(data[i] << 8 | data[i + 1]));
    const int index = table.FindTarget(std::u16string_view(wide));
    require(index >= -1 && index < static_cast<int>(table.size()), "a wide look-up gives a table index or -1");
    return 0;
}
