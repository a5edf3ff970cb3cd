/*
 * Decodes the payload part of a dotted token into a map by splitting, base64url-decoding and
 * parsing it, and answers an empty map whenever a step fails.
 */
#include "store/NVBZService.h"

#include "portable-core/log/DebugPrint.h"

#include <QJsonDocument>
#include <QJsonObject>

NPL_DBG_MODULE("Store");

NVBZService::NVBZService(QObject* parent) : QObject(parent) {}

QVariantMap NVBZService::GetVariantMapFromToken(const QString& token)
{
    // Empty parts are kept so that the count is exact: "a..c" yields three parts and is refused
    // further down for its empty payload, while "a.b" is turned away here.
    const QStringList parts = token.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    if (parts.size() != 3)
        return {};
    const auto decoded = QByteArray::fromBase64Encoding(
        parts[1].toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(*decoded, &parseError);
    if (!decoded || parseError.error != QJsonParseError::NoError) {
        NPL_ERR("error while decoding payload JSON %s",
                decoded ? qPrintable(parseError.errorString()) : "invalid base64url");
        return {};
    }
    if (document.isEmpty() || document.isNull() || !document.isObject()) {
        NPL_ERR("error while creating temp JSONDocument");
        return {};
    }
    return document.object().toVariantMap();
}
