/*
 * Encoding, hashing, random identifiers and text file reading for the analytics client, with no
 * state kept between calls.
 */
#include "app-services/analytics/AnalyticsUtils.h"

#include <QByteArray>
#include <QUuid>

#include <fstream>
#include <functional>
#include <iterator>

namespace analytics::utils {

std::string base64_encode(std::string_view bytes)
{
    // The explicit length keeps NUL bytes inside the input.
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())).toBase64().toStdString();
}

uint64_t Hash(std::string_view text) { return std::hash<std::string_view>{}(text); }

std::string uuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower().toStdString(); }

std::string readFact(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return {};
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Without a NUL, find gives npos and substr keeps everything; "ab \n" then ends as "ab".
    text = text.substr(0, text.find('\0'));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '\t'))
        text.pop_back();
    return text;
}

}  // namespace analytics::utils
