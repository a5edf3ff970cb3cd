#include "store/NVBZLogRedaction.h"

#include <QStringList>
#include <QUrl>

namespace NVBZLogRedaction {

bool isSecretKey(const QString& key)
{
    static const QStringList kSecretKeys{
        QStringLiteral("code"),          QStringLiteral("code_verifier"),
        QStringLiteral("access_token"),  QStringLiteral("refresh_token"),
        QStringLiteral("id_token"),      QStringLiteral("token"),
        QStringLiteral("client_secret"), QStringLiteral("password"),
    };
    return kSecretKeys.contains(key, Qt::CaseInsensitive);
}

QByteArray redactQuery(const QString& query)
{
    // Works on the raw text, so nothing of a secret survives whatever its encoding.
    QStringList parts = query.split(QLatin1Char('&'));
    for (QString& part : parts) {
        const qsizetype equals = part.indexOf(QLatin1Char('='));
        const QString key = QUrl::fromPercentEncoding(part.left(equals < 0 ? part.size() : equals).toUtf8());
        if (equals >= 0 && isSecretKey(key))
            part = part.left(equals + 1) + QStringLiteral("***");
    }
    return parts.join(QLatin1Char('&')).toUtf8();
}

QByteArray redactLink(const QString& link)
{
    const qsizetype question = link.indexOf(QLatin1Char('?'));
    if (question < 0)
        return link.toUtf8();
    return link.left(question + 1).toUtf8() + redactQuery(link.mid(question + 1));
}

}  // namespace NVBZLogRedaction
