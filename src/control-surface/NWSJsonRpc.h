// The JSON-RPC 2.0 layer on the websocket server: requests in, responses, errors and
// notifications out.
//
// A message is one JSON object (no batches). A request needs "jsonrpc": "2.0", an integer or
// string "id" and a string "method"; the same without "id" is a notification from the client
// and is never answered (nor dispatched). Replies follow JSON-RPC 2.0: unparsable text gets
// -32700 and an invalid request (an object without "id" included, or arrays and objects nested
// deeper than 256 levels) -32600, both with "id": null;
// an unknown method gets -32601 and
// a handler that throws -32603, both with the request's "id" as sent. An error object carries
// "data" only when the row has data.
//
// JSON goes out compact, members in ascending byte order of their names, non-ASCII unescaped;
// text that is not valid UTF-8 is refused.
//
// Threads:
//   On                        server thread (from OnConnected), or before Start
//   InitError, AddApplicationErrors
//                             before Start
//   GetErrorFromCode          any thread
//   Send (response, error)    any thread
//   Send (notification)       GUI thread (any thread is safe)
//   OnMessage                 server thread (the form with a connection)
// The most derived class calls Stop in its destructor (see NWSServer).
#pragma once

#include "control-surface/NWSServer.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

// A received request as the handlers see it.
struct RpcJsonRequest {
    RpcJsonRequest() = default;
    // Keeps the message and the sender when the message is a valid request; otherwise both
    // stay empty (null message, empty connection).
    RpcJsonRequest(const nlohmann::json& message, NWSServer::ConnectionHandle sender);
    explicit RpcJsonRequest(const nlohmann::json& message);
    // The same, taking the message over instead of copying it.
    RpcJsonRequest(nlohmann::json&& message, NWSServer::ConnectionHandle sender);

    // True when message is an object with "jsonrpc": "2.0", an integer or string "id" and a
    // string "method".
    static bool IsValidRequest(const nlohmann::json& message);
    bool IsValid() const { return !json.is_null(); }

    nlohmann::json json;  // the whole message, every member the client sent
    NWSServer::ConnectionHandle connection;
};

// The answer to one request, sent to its sender.
struct RpcJsonResponse {
    RpcJsonResponse(const RpcJsonRequest& request, nlohmann::json result);

    nlohmann::json json;  // {"id", "jsonrpc", "result"}
    NWSServer::ConnectionHandle connection;
};

// A message to every connected client.
struct RpcJsonNotification {
    explicit RpcJsonNotification(const std::string& method);
    RpcJsonNotification(const std::string& method, nlohmann::json params);

    nlohmann::json json;  // {"jsonrpc", "method"} and "params" when given
};

struct RpcJsonError;

class NWSJsonRpc : public NWSServer {
public:
    // One row of the error table.
    struct Error {
        int32_t code = 0;
        std::string message;
        nlohmann::json data;  // additional information; null in the built-in rows
    };

    // The opaque context is given at registration and handed to the handler unchanged.
    using Handler = std::function<void(RpcJsonRequest request, void* context)>;

    static constexpr int32_t kParseError = -32700;
    static constexpr int32_t kInvalidRequest = -32600;
    static constexpr int32_t kMethodNotFound = -32601;
    static constexpr int32_t kInvalidParams = -32602;
    static constexpr int32_t kInternalError = -32603;

    NWSJsonRpc();
    ~NWSJsonRpc() override;

    // Replaces the error table by the five rows of JSON-RPC 2.0.
    void InitError();
    // Adds rows in list order; a code already in the table keeps its row.
    void AddApplicationErrors(const std::vector<Error>& errors);
    // The row for code, or {0, "Undefined", null}.
    Error GetErrorFromCode(int32_t code) const;

    // Registers method, replacing the handler and context of an existing registration.
    void On(const std::string& method, Handler handler, void* context);

    // Serialises and sends to the response's connection. A result that cannot be serialised
    // (text that is not UTF-8) is answered with -32603 instead.
    void Send(const RpcJsonResponse& response);
    // Serialises and sends to every open client.
    void Send(const RpcJsonNotification& notification);
    // Sends only while the error's connection still exists.
    void Send(const RpcJsonError& error);

    // Compact, members in byte order, non-ASCII unescaped; throws on text that is not UTF-8.
    static std::string Serialize(const nlohmann::json& value);

protected:
    // Parses and dispatches a message without a sender: nothing can be answered, and parse
    // errors and handler exceptions pass to the caller.
    void OnMessage(const std::string& text) override;
    // Parses, validates and dispatches one received message; answers errors to the sender.
    void OnMessage(const std::string& text, ConnectionHandle connection) override;

private:
    struct Method {
        Handler handler;
        void* context = nullptr;
    };

    void SendText(const nlohmann::json& value, ConnectionHandle connection);

    std::map<std::string, Method> m_methods;  // server thread only once started
    std::map<int32_t, Error> m_errors;        // written before Start only
};

// The error reply to one request, sent to its sender.
struct RpcJsonError {
    // Answers request: its "id" as sent and its connection.
    RpcJsonError(const NWSJsonRpc::Error& error, const RpcJsonRequest& request);
    // Answers a message whose id could not be read: "id" is null.
    RpcJsonError(const NWSJsonRpc::Error& error, NWSServer::ConnectionHandle sender);

    NWSServer::ConnectionHandle connection;
    nlohmann::json json;  // {"error": {"code", "data" when there is data, "message"}, "id", "jsonrpc"}
};
