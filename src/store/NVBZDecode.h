#pragma once
// The decode step of the REST calls: a request's future of body bytes becomes the future of its
// model. It runs synchronously in the thread that completes the request (never in a pool); a
// failed or cancelled request passes through untouched; any parse or read failure ends the
// decoded future with that exception and no result.

#include "store/NVBZModels.h"

#include <QByteArray>
#include <QFuture>

#include <vector>

namespace NVBZDecode {

template <typename T>
QFuture<T> Whole(QFuture<QByteArray> request)
{
    return request.then(QtFuture::Launch::Sync,
                        [](const QByteArray& body) { return nlohmann::json::parse(body.constData()).get<T>(); });
}

// The array under a wrapper key ("results", "collection").
template <typename T>
QFuture<std::vector<T>> List(QFuture<QByteArray> request, const char* key)
{
    return request.then(QtFuture::Launch::Sync, [key](const QByteArray& body) {
        const nlohmann::json document = nlohmann::json::parse(body.constData());
        const nlohmann::json& array = document.at(key);
        if (!array.is_array())
            throw nlohmann::json::type_error::create(
                302, std::string("type must be array, but is ") + array.type_name(), &array);
        std::vector<T> list;
        list.reserve(array.size());
        for (const auto& element : array)
            list.push_back(element.get<T>());
        return list;
    });
}

}  // namespace NVBZDecode
