/*
 * Turns received text into calls of registered handlers and turns their results into JSON-RPC text
 * for the websocket server. A message is parsed with a nesting limit, sorted into notification,
 * invalid request or request, and then looked up by method name. The request keeps the sender's
 * connection, and the reply objects copy it and the "id" from there, so a handler can answer later
 * without the server's help. Handlers and error rows sit in two maps without a lock, which is why
 * both are filled at the times the header names.
 */
#include "control-surface/NWSJsonRpc.h"

#include "portable-core/json/JSONDepthLimitedBuilder.h"
#include "portable-core/log/DebugPrint.h"

#include <utility>

namespace {

NPL_DBG_MODULE("NWSJsonRpc");

using Json = nlohmann::json;

const char* const kVersion = "2.0";

// A request that failed validation holds null instead of an object, so its replies carry "id":
// null.
Json idOf(const Json& message)
{
    if (message.is_object()) {
        const auto it = message.find("id");
        if (it != message.end())
            return *it;
    }
    return nullptr;
}

Json errorReply(const NWSJsonRpc::Error& error, Json id)
{
    Json body = {{"code", error.code}, {"message", error.message}};
    if (!error.data.is_null())
        body["data"] = error.data;
    return {{"error", std::move(body)}, {"id", std::move(id)}, {"jsonrpc", kVersion}};
}

// "jsonrpc": "2.0" and a string "method", without "id".
bool isNotification(const Json& message)
{
    // An "id" member of any value rules a notification out. {"id": null, ...} therefore goes on to
    // IsValidRequest, which rejects the null, and the client gets -32600 instead of silence.
    if (!message.is_object() || message.contains("id"))
        return false;
    const auto version = message.find("jsonrpc");
    const auto method = message.find("method");
    return version != message.end() && version->is_string() && version->get_ref<const std::string&>() == kVersion &&
           method != message.end() && method->is_string();
}

} // namespace

// --- messages ---

bool RpcJsonRequest::IsValidRequest(const Json& message)
{
    if (!message.is_object())
        return false;
    const auto version = message.find("jsonrpc");
    // The type is tested before get_ref, which throws on a value that is not a string. The number
    // 2.0 is thus simply invalid.
    if (version == message.end() || !version->is_string() || version->get_ref<const std::string&>() != kVersion)
        return false;
    const auto id = message.find("id");
    // 7 and "a1" pass; 7.0 is stored as a floating-point number and fails, as does null.
    if (id == message.end() || !(id->is_number_integer() || id->is_string()))
        return false;
    const auto method = message.find("method");
    return method != message.end() && method->is_string();
}

RpcJsonRequest::RpcJsonRequest(const Json& message, NWSServer::ConnectionHandle sender)
{
    if (IsValidRequest(message)) {
        json = message;
        connection = std::move(sender);
    }
}

RpcJsonRequest::RpcJsonRequest(const Json& message)
{
    if (IsValidRequest(message))
        json = message;
}

RpcJsonRequest::RpcJsonRequest(Json&& message, NWSServer::ConnectionHandle sender)
{
    // Validation comes before the move, so a rejected message stays intact with the caller.
    if (IsValidRequest(message)) {
        json = std::move(message);
        connection = std::move(sender);
    }
}

RpcJsonResponse::RpcJsonResponse(const RpcJsonRequest& request, Json result)
    : json{{"id", idOf(request.json)}, {"jsonrpc", kVersion}, {"result", std::move(result)}},
      connection(request.connection)
{
}

RpcJsonNotification::RpcJsonNotification(const std::string& method)
    : json{{"jsonrpc", kVersion}, {"method", method}}
{
}

RpcJsonNotification::RpcJsonNotification(const std::string& method, Json params)
    : json{{"jsonrpc", kVersion}, {"method", method}, {"params", std::move(params)}}
{
}

RpcJsonError::RpcJsonError(const NWSJsonRpc::Error& error, const RpcJsonRequest& request)
    : connection(request.connection), json(errorReply(error, idOf(request.json)))
{
}

RpcJsonError::RpcJsonError(const NWSJsonRpc::Error& error, NWSServer::ConnectionHandle sender)
    : connection(std::move(sender)), json(errorReply(error, nullptr))
{
}

// --- endpoint ---

NWSJsonRpc::NWSJsonRpc()
{
    InitError();
}

NWSJsonRpc::~NWSJsonRpc()
{
    // The tables below go before the base destructor runs: the server thread must be gone.
    Stop();
}

void NWSJsonRpc::InitError()
{
    // Assignment drops rows added by AddApplicationErrors; after another InitError they have to be
    // added again.
    m_errors = {
        {kParseError,
         {kParseError,
          "Invalid JSON was received by the server. An error occurred on the server while parsing the JSON text.",
          nullptr}},
        {kInvalidRequest, {kInvalidRequest, "Invalid Request. The JSON sent is not a valid Request object.", nullptr}},
        {kMethodNotFound,
         {kMethodNotFound, "Method not found. The method does not exist / is not available.", nullptr}},
        {kInvalidParams, {kInvalidParams, "Invalid params. Invalid method parameter(s).", nullptr}},
        {kInternalError, {kInternalError, "Internal error. Internal JSON-RPC error.", nullptr}},
    };
}

void NWSJsonRpc::AddApplicationErrors(const std::vector<Error>& errors)
{
    // emplace leaves an existing key alone: a row with code -32601 cannot replace the built-in
    // text, and of two new rows with one code the first wins.
    for (const Error& error : errors)
        m_errors.emplace(error.code, error);
}

NWSJsonRpc::Error NWSJsonRpc::GetErrorFromCode(int32_t code) const
{
    const auto it = m_errors.find(code);
    if (it != m_errors.end())
        return it->second;
    return {0, "Undefined", nullptr};
}

void NWSJsonRpc::On(const std::string& method, Handler handler, void* context)
{
    m_methods[method] = Method{std::move(handler), context};
}

std::string NWSJsonRpc::Serialize(const Json& value)
{
    // The indent of -1 puts everything on one line, false leaves non-ASCII characters as their
    // UTF-8 bytes, and strict makes dump throw instead of altering bad text.
    return value.dump(-1, ' ', false, Json::error_handler_t::strict);
}

void NWSJsonRpc::SendText(const Json& value, ConnectionHandle connection)
{
    SendMessage(Serialize(value), std::move(connection));
}

void NWSJsonRpc::Send(const RpcJsonResponse& response)
{
    std::string text;
    try {
        text = Serialize(response.json);
    } catch (const Json::exception& e) {
        NPL_ERR("response not serialisable: %s", e.what());
        // value() throws on anything but an object, hence the test first. Only the "id" is reused,
        // since the result is what normally fails to serialise.
        const Json id = response.json.is_object() ? response.json.value("id", Json()) : Json();
        SendText(errorReply(GetErrorFromCode(kInternalError), id), response.connection);
        return;
    }
    SendMessage(text, response.connection);
}

void NWSJsonRpc::Send(const RpcJsonNotification& notification)
{
    std::string text;
    try {
        // Serialised once for all clients. There is no request to answer here, so a failure is
        // only logged.
        text = Serialize(notification.json);
    } catch (const Json::exception& e) {
        NPL_ERR("notification not serialisable: %s", e.what());
        return;
    }
    SendMessage(text);
}

void NWSJsonRpc::Send(const RpcJsonError& error)
{
    // An empty handle counts as expired too, so errors for requests built without a sender are
    // dropped here.
    if (error.connection.expired())
        return;
    try {
        SendText(error.json, error.connection);
    } catch (const Json::exception& e) {
        NPL_ERR("error reply not serialisable: %s", e.what());
    }
}

void NWSJsonRpc::OnMessage(const std::string& text)
{
    const Json message = JSONParseDepthLimited(text);
    // Any object without "id" is ignored here, well formed or not.
    if (message.is_object() && !message.contains("id"))
        return;
    const RpcJsonRequest request(message);
    if (!request.IsValid())
        return;
    // The const operator[] needs the key to exist; IsValid above has made sure that "method" is
    // there and is a string.
    const auto it = m_methods.find(request.json["method"].get_ref<const std::string&>());
    if (it == m_methods.end() || it->second.context == nullptr)
        return;
    it->second.handler(request, it->second.context);
}

void NWSJsonRpc::OnMessage(const std::string& text, ConnectionHandle connection)
{
    // Nesting is limited while parsing: copying or printing a value recurses once per level, and
    // a client must not be able to overflow the server thread's stack.
    Json message;
    JSONDepthLimitedBuilder builder(message);
    try {
        // The last argument demands that the text ends after the value, so "{} x" is refused
        // rather than read as {}.
        if (!Json::sax_parse(text, &builder, Json::input_format_t::json, true)) {
            Send(RpcJsonError(GetErrorFromCode(kParseError), connection));
            return;
        }
    } catch (const Json::exception& e) {
        // Not only syntax errors: a number beyond double's range (1e400) is out_of_range.
        const bool tooDeep = builder.TooDeep();
        NPL_DBG("%s: %s", tooDeep ? "refused" : "unparsable", e.what());
        Send(RpcJsonError(GetErrorFromCode(tooDeep ? kInvalidRequest : kParseError), connection));
        return;
    }
    // A notification from the client: JSON-RPC forbids any reply. An object without "id" that is
    // not a well-formed notification is an invalid request like any other.
    if (isNotification(message))
        return;
    // The message is moved from here on; the notification test had to read it before.
    const RpcJsonRequest request(std::move(message), connection);
    if (!request.IsValid()) {
        Send(RpcJsonError(GetErrorFromCode(kInvalidRequest), connection));
        return;
    }
    // The reference points into request, which outlives the handler call, so the catch blocks can
    // still print the name.
    const std::string& name = request.json["method"].get_ref<const std::string&>();
    const auto it = m_methods.find(name);
    // A registration without context cannot be served; the client still gets its answer.
    if (it == m_methods.end() || it->second.context == nullptr) {
        Send(RpcJsonError(GetErrorFromCode(kMethodNotFound), request));
        return;
    }
    try {
        // The handler gets its own copy of the request, and the error replies below use the
        // untouched original. A handler should throw only before it has sent its response, because
        // a throw sends a further reply with the same "id".
        it->second.handler(request, it->second.context);
    } catch (const std::exception& e) {
        NPL_WRN("method %s failed: %s", name.c_str(), e.what());
        // The base class would also catch the exception, but it only logs it, and the client would
        // be left waiting for an answer.
        Send(RpcJsonError(GetErrorFromCode(kInternalError), request));
    } catch (...) {
        NPL_WRN("method %s failed", name.c_str());
        Send(RpcJsonError(GetErrorFromCode(kInternalError), request));
    }
}
