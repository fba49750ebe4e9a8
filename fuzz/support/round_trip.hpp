// The property every JSON record reader shares: a document that reads also
// writes, and the written text reads back to an equal record.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "base/json_reader.hpp"
#include "support/fuzz_support.hpp"

namespace fuzz {

// Reads bytes with `reader`; when they read, writes the record with `writer`
// (record -> ordered_json) in both the indented and the one-line form and
// requires each to read back equal under `same`. Returns whether the bytes read.
template <class Reader, class Writer, class Same>
bool round_trip(std::string_view bytes, Reader&& reader, Writer&& writer, Same&& same) {
    auto first = json_reader::read(bytes, reader);
    if (!first) {
        require(!first.error().empty(), "a refused document says why");
        return false;
    }
    for (int indent : {2, -1}) {
        auto written = json_reader::write(writer(first.value()), indent);
        require(bool(written), "a record that reads also writes", written ? std::string_view{} : written.error());
        auto again = json_reader::read(written.value(), reader);
        require(bool(again), "a written record reads back", again ? written.value() : again.error());
        require(same(first.value(), again.value()), "a written record reads back equal", written.value());
    }
    return true;
}

}  // namespace fuzz
