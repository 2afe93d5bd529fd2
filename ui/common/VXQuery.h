#pragma once

#include <QString>
#include <QStringConverter>

#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace ui::VXQuery {

// A parsed query: each key with its values in order of appearance; a key given without "="
// has an empty value (std::nullopt), which reads as no value at all.
using QueryContents = std::map<QString, std::vector<std::optional<QString>>>;

// The address with the pairs appended as a query, in the order given: "?" (or "&" when the
// address holds a "?" already), then "key=value" joined by "&". Inside values "?" becomes
// "%3F" and "=" becomes "%3D"; nothing else is escaped, so callers escape what they must.
[[nodiscard]] QString
stringByAddingQueryDictionary(const QString& address,
                              const std::vector<std::pair<QString, QString>>& pairs);

// Parses a query: pieces separated by runs of "&" and ";" (white space before a piece is
// skipped), each a bare key or key "=" value with percent escapes decoded in the encoding.
// Empty pieces, pieces with more than one "=", and pieces whose escapes are malformed or not
// text in the encoding are skipped.
[[nodiscard]] QueryContents
queryContentsUsingEncoding(const QString& query,
                           QStringConverter::Encoding encoding = QStringConverter::Utf8);

} // namespace ui::VXQuery
