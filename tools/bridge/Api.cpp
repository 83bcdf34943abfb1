/*
 * Answers the bridge's HTTP requests and decides whether an event WebSocket may open. A request
 * first passes the host and origin check, then preflights and the static page are served, and only
 * what lies under /v1 needs the token before it is routed by its path. Operations are started,
 * cancelled and fed through a terminal's host and read back from the store by id, while journal
 * calls open a journal of their own each time. Errors thrown during routing become JSON error
 * responses.
 */
#include "tools/bridge/Api.h"

#include <boost/beast/websocket.hpp>

#include "tools/bridge/OperationRequest.h"
#include "tools/bridge/PageAssets.h"
#include "veska_journal.h"
#include "veska_version.h"

namespace bridge {

namespace {

namespace websocket = boost::beast::websocket;
using VESKA_ECR_INTERFACE::Journal;
using VESKA_ECR_INTERFACE::JournalEntry;

// Decodes one path segment, query key or query value: "a%20b+c" gives "a b c". A percent sign
// without two hex digits after it, as in "5%" or "%zz", is kept as it stands, so stoi only ever
// sees valid hex.
std::string percentDecoded(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && isxdigit(static_cast<unsigned char>(s[i + 1])) &&
            isxdigit(static_cast<unsigned char>(s[i + 2]))) {
            out += static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += s[i] == '+' ? ' ' : s[i];
        }
    }
    return out;
}

// Splits a request target into decoded path segments and query pairs.
// "/v1//journal/?today&since=x" gives the path {v1, journal} and the query {today: "", since:
// "x"}: empty segments vanish, and a key without '=' gets an empty value. When a key is repeated,
// the last one wins.
void splitTarget(std::string_view target, std::vector<std::string>* path,
                 std::map<std::string, std::string>* query) {
    const size_t q = target.find('?');
    std::string_view p = target.substr(0, q);
    while (!p.empty()) {
        if (p.front() == '/') {
            p.remove_prefix(1);
            continue;
        }
        const size_t slash = p.find('/');
        // Decoding comes after the split, so an encoded slash (%2F) stays inside its segment
        // instead of starting a new one.
        path->push_back(percentDecoded(p.substr(0, slash)));
        p = slash == std::string_view::npos ? std::string_view() : p.substr(slash);
    }
    if (q == std::string_view::npos) return;
    std::string_view rest = target.substr(q + 1);
    while (!rest.empty()) {
        const size_t amp = rest.find('&');
        const std::string_view pair = rest.substr(0, amp);
        const size_t eq = pair.find('=');
        (*query)[percentDecoded(pair.substr(0, eq))] =
            eq == std::string_view::npos ? "" : percentDecoded(pair.substr(eq + 1));
        rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
    }
}

// Headers common to JSON answers, page files and preflights. no-store keeps payment data and page
// files out of caches.
void secure(Response& r) {
    r.set(http::field::server, "veska-bridge");
    r.set(http::field::cache_control, "no-store");
    r.set("X-Content-Type-Options", "nosniff");
    r.set("Referrer-Policy", "no-referrer");
}

Response jsonResponse(const Request& request, http::status status, const Json& body) {
    Response r{status, request.version()};
    secure(r);
    r.set(http::field::content_type, "application/json");
    r.body() = Dump(body) + "\n";
    // Derives Content-Length from the body, so it must come after the body is set.
    r.prepare_payload();
    return r;
}

Response asset(const Request& request, const char* type, const char* body) {
    Response r{http::status::ok, request.version()};
    secure(r);
    r.set(http::field::content_type, type);
    // Nothing from anywhere else, no framing by another site.
    r.set("Content-Security-Policy",
          "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data:; "
          "connect-src 'self'; frame-ancestors 'none'; base-uri 'none'; form-action 'none'");
    r.set("X-Frame-Options", "DENY");
    r.body() = body;
    r.prepare_payload();
    return r;
}

// Parses a JSON body. On false, *refusal holds the response to send and *body must not be used; on
// true, *body may still be any JSON type, so callers check its shape themselves.
bool readBody(const Request& request, Json* body, Response* refusal, bool emptyIsObject) {
    if (request.body().empty() && emptyIsObject) {
        *body = Json::object();
        return true;
    }
    const auto type = request[http::field::content_type];
    // Only the first 16 characters are compared, so "application/json; charset=utf-8" passes too.
    // A form on another site cannot send this type without a preflight.
    if (type.substr(0, 16) != "application/json") {
        *refusal = Api::Error(request, http::status::unsupported_media_type,
                              "the body is JSON: Content-Type: application/json");
        return false;
    }
    *body = Json::parse(request.body(), nullptr, false);
    // Parsing was asked not to throw; a syntax error shows up as a discarded value instead.
    if (body->is_discarded()) {
        *refusal = Api::Error(request, http::status::bad_request, "the body is not JSON");
        return false;
    }
    return true;
}

Json entryJson(const JournalEntry& e, bool full) {
    auto orNull = [](const std::string& s) { return s.empty() ? Json() : Json(s); };
    Json j = {
        {"id", e.id},
        {"operation", e.operation},
        {"function", e.function},
        {"started", e.started},
        {"started_local", e.startedLocal},
        {"ended", orNull(e.ended)},
        {"duration_ms", e.durationMs < 0 ? Json() : Json(e.durationMs)},
        {"result", e.ended.empty() ? Json() : Json(e.result)},
        {"source", orNull(e.source)},
        {"state", e.state},
        {"port", e.port},
        {"pid", e.pid},
    };
    // The resolution fields are left out altogether while nobody has resolved the entry.
    if (!e.resolved.empty()) {
        j["resolved"] = e.resolved;
        j["note"] = e.note;
    }
    if (full) {
        j["ended_local"] = orNull(e.endedLocal);
        j["durable"] = e.durable;
        // The journal masks card numbers in every value it returns.
        j["request"] = e.request;
        j["response"] = e.response;
        // Starts as an explicit array so that an entry without served callbacks shows [] and not
        // null.
        Json served = Json::array();
        for (const auto& r : e.served)
            served.push_back({{"seq", r.seq},
                              {"at", r.at},
                              {"function", r.function},
                              {"kind", r.kind},
                              {"request", r.request},
                              {"answer", r.answer}});
        j["served"] = served;
    }
    return j;
}

// The start of today in the till's local time, as a UTC text the entries compare with.
std::string startOfToday() {
    time_t now = time(nullptr);
    struct tm t {};
    localtime_r(&now, &t);
    // Clearing the clock fields of the local time gives local midnight, which mktime turns into an
    // absolute time. For a till two hours ahead of UTC the result is 22:00 of the previous UTC
    // day.
    t.tm_hour = t.tm_min = t.tm_sec = 0;
    // Lets mktime work out whether summer time held at midnight; the flag for the present moment
    // would be an hour out on a day the clocks change.
    t.tm_isdst = -1;
    const time_t midnight = mktime(&t);
    struct tm u {};
    gmtime_r(&midnight, &u);
    char text[32];
    strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S.000Z", &u);
    return text;
}

// A bare "?today" counts as set, as do "today=1" and "today=true"; any other value, such as "0",
// counts as not set.
bool flag(const std::map<std::string, std::string>& query, const char* key) {
    auto it = query.find(key);
    return it != query.end() && (it->second.empty() || it->second == "1" || it->second == "true");
}

// Accepts digits only, so signs and blanks are refused. Eighteen digits always fit a long long,
// whose limit has nineteen, so stoll cannot throw. That matters in admitEvents(), which has no
// handler around it.
bool parseId(const std::string& text, long long* id) {
    if (text.empty() || text.size() > 18 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    *id = std::stoll(text);
    return true;
}

}  // namespace

Api::Api(const Config& config, Access& access, std::vector<std::unique_ptr<TerminalHost>>& hosts,
         OperationStore& store)
    : config_(config), access_(access), hosts_(hosts), store_(store) {}

Response Api::Error(const Request& request, http::status status, const std::string& text) {
    Response r = jsonResponse(request, status, {{"error", text}});
    // HTTP requires a 401 to name the scheme that the client should use.
    if (status == http::status::unauthorized)
        r.set(http::field::www_authenticate, "Bearer realm=\"veska-bridge\"");
    return r;
}

// Finds a terminal by its exact configured name. The pointer is borrowed from the host list, and
// null means there is no such terminal.
TerminalHost* Api::host(const std::string& name) {
    for (auto& h : hosts_)
        if (h->config().name == name) return h.get();
    return nullptr;
}

// The check shared by plain requests and WebSocket handshakes. On false, *refusal is filled in; on
// true, *cors says whether the answer needs CORS headers, which is the case only for a configured
// foreign origin.
bool Api::admit(const Request& request, Response* refusal, bool* cors) {
    *cors = false;
    if (!access_.hostAllowed(request[http::field::host])) {
        *refusal = Error(request, http::status::forbidden,
                         "host not allowed: the bridge answers to its own names only");
        return false;
    }
    switch (access_.origin(request[http::field::origin])) {
        case Access::Origin::Refused:
            *refusal = Error(request, http::status::forbidden, "origin not allowed");
            return false;
        case Access::Origin::Allowed:
            *cors = true;
            break;
        // No Origin header, or the bridge's own: admitted without CORS headers.
        default:
            break;
    }
    return true;
}

Response Api::handle(const Request& request) {
    Response refusal;
    bool cors = false;
    // Comes before everything else, so a page reached under a foreign host name gets not even the
    // static files. This refusal carries no CORS headers.
    if (!admit(request, &refusal, &cors)) return refusal;
    const std::string origin(request[http::field::origin]);
    // Applied to the 401 and to routed answers alike; without these headers the browser would hide
    // even the error text from an allowed site's page.
    auto withCors = [&](Response r) {
        if (cors) {
            r.set(http::field::access_control_allow_origin, origin);
            // The answer names one origin, so a cache must not hand it to a page from another.
            r.set(http::field::vary, "Origin");
        }
        return r;
    };
    std::vector<std::string> path;
    std::map<std::string, std::string> query;
    splitTarget(request.target(), &path, &query);

    // Handled before the token check because browsers send a preflight without the Authorization
    // header.
    if (request.method() == http::verb::options) {
        // A preflight: the browser asks before a call from an allowed site's page.
        Response r{http::status::no_content, request.version()};
        secure(r);
        if (cors) {
            r.set(http::field::access_control_allow_methods, "GET, POST, OPTIONS");
            r.set(http::field::access_control_allow_headers, "Authorization, Content-Type");
            r.set(http::field::access_control_max_age, "600");
            // Some browsers ask this separately before a public page may reach an address in a
            // private network.
            if (request["Access-Control-Request-Private-Network"] == "true")
                r.set("Access-Control-Allow-Private-Network", "true");
        }
        return withCors(std::move(r));
    }
    // The page and its files are served without a token, since a browser opening an address cannot
    // attach one; the data needs the token through /v1.
    if (path.empty() || path[0] != "v1") {
        if (request.method() != http::verb::get && request.method() != http::verb::head)
            return Error(request, http::status::method_not_allowed, "the page is read only");
        if (path.empty()) return asset(request, "text/html; charset=utf-8", kStatusHtml);
        if (path.size() == 1 && path[0] == "status.js")
            return asset(request, "text/javascript; charset=utf-8", kStatusJs);
        if (path.size() == 1 && path[0] == "status.css")
            return asset(request, "text/css; charset=utf-8", kStatusCss);
        if (path.size() == 1 && path[0] == "veska-bridge.js")
            return asset(request, "text/javascript; charset=utf-8", kClientJs);
        return Error(request, http::status::not_found, "no such page");
    }
    if (!access_.bearer(request[http::field::authorization]))
        return withCors(Error(request, http::status::unauthorized,
                              "a bearer token is needed: Authorization: Bearer <token>"));
    return withCors(route(request, path, query));
}

// Picks the action from the path, whose first segment is already known to be "v1", so n is at
// least 1. A known path with the wrong method gets 405 and an Allow header; a path that no branch
// takes falls through to the 404 at the end.
Response Api::route(const Request& request, const std::vector<std::string>& path,
                    const std::map<std::string, std::string>& query) {
    const http::verb m = request.method();
    const size_t n = path.size();
    auto methodNotAllowed = [&](const char* allow) {
        Response r = Error(request, http::status::method_not_allowed, "method not allowed");
        r.set(http::field::allow, allow);
        return r;
    };
    // The handlers below may throw instead of returning a refusal: a RequestError brings its own
    // HTTP status, and a JSON error, such as a field of the wrong type, becomes a 400.
    try {
        if (n == 1) {
            if (m != http::verb::get) return methodNotAllowed("GET");
            Json names = Json::array();
            for (auto& h : hosts_) names.push_back(h->config().name);
            return jsonResponse(request, http::status::ok,
                                {{"service", "veska-bridge"},
                                 {"version", VESKA_API_VERSION_STRING},
                                 {"terminals", names}});
        }
        if (path[1] == "terminals") {
            if (n == 2) {
                if (m != http::verb::get) return methodNotAllowed("GET");
                Json list = Json::array();
                for (auto& h : hosts_) list.push_back(h->state());
                return jsonResponse(request, http::status::ok, {{"terminals", list}});
            }
            TerminalHost* h = host(path[2]);
            // Checked before the longer paths, so operations and events of an unknown terminal
            // also answer 404.
            if (h == nullptr) return Error(request, http::status::not_found, "no such terminal");
            if (n == 3) {
                if (m != http::verb::get) return methodNotAllowed("GET");
                return jsonResponse(request, http::status::ok, h->state());
            }
            if (n == 4 && path[3] == "operations") {
                if (m != http::verb::post) return methodNotAllowed("POST");
                return startOperation(request, *h);
            }
            // Reached by an ordinary request to the stream's path; a WebSocket handshake is judged
            // by admitEvents() instead.
            if (n == 4 && path[3] == "events")
                return Error(request, http::status::upgrade_required,
                             "the events are a WebSocket: connect with ws://");
        }
        if (path[1] == "operations" && n >= 3) {
            if (n == 3) {
                if (m != http::verb::get) return methodNotAllowed("GET");
                Json record;
                if (!store_.find(path[2], &record))
                    return Error(request, http::status::not_found, "no such operation");
                return jsonResponse(request, http::status::ok, record);
            }
            if (n == 4 && path[3] == "cancel") {
                if (m != http::verb::post) return methodNotAllowed("POST");
                return cancel(request, path[2]);
            }
            if (n == 4 && path[3] == "input") {
                if (m != http::verb::post) return methodNotAllowed("POST");
                return input(request, path[2]);
            }
        }
        if (path[1] == "journal") {
            if (n == 2) {
                if (m != http::verb::get) return methodNotAllowed("GET");
                return journal(request, query);
            }
            if (n == 3) {
                if (m != http::verb::get) return methodNotAllowed("GET");
                return journalEntry(request, path[2]);
            }
            if (n == 4 && path[3] == "resolve") {
                if (m != http::verb::post) return methodNotAllowed("POST");
                return resolve(request, path[2]);
            }
        }
    } catch (const RequestError& e) {
        return Error(request, static_cast<http::status>(e.status), e.what());
    } catch (const Json::exception& e) {
        return Error(request, http::status::bad_request, e.what());
    }
    return Error(request, http::status::not_found, "no such resource");
}

// Starts an operation and answers 202 at once with its record, without waiting for the terminal to
// finish. The client follows it through the Location path or the events. A busy terminal gives 409
// and an unreadable line configuration 503.
Response Api::startOperation(const Request& request, TerminalHost& host) {
    Json body;
    Response refusal;
    if (!readBody(request, &body, &refusal, false)) return refusal;
    OperationRequest op = ReadOperationRequest(body, config_.fields);
    std::string id;
    switch (host.start(op.operation, std::move(op.request), op.shown, &id)) {
        case TerminalHost::Start::Busy:
            return Error(request, http::status::conflict,
                         "the terminal is busy with another operation");
        case TerminalHost::Start::LineDown:
            return Error(request, http::status::service_unavailable,
                         "the terminal's line is down: its configuration could not be read");
        case TerminalHost::Start::Started:
            break;
    }
    Json record;
    // start() has set the id, and the record is read from the store so that this answer has the
    // same form as a later GET.
    store_.find(id, &record);
    Response r = jsonResponse(request, http::status::accepted, record);
    r.set(http::field::location, "/v1/operations/" + id);
    return r;
}

// The store tells which terminal an id belongs to, and that terminal's host does the cancelling.
// An unknown id is 404; a known one that its host no longer cancels is 409. The 202 reports what
// cancel() said, not that the operation is over.
Response Api::cancel(const Request& request, const std::string& id) {
    Json record;
    std::string terminal;
    if (!store_.find(id, &record, &terminal))
        return Error(request, http::status::not_found, "no such operation");
    TerminalHost* h = host(terminal);
    std::string outcome;
    if (h == nullptr || !h->cancel(id, &outcome))
        return Error(request, http::status::conflict, "the operation has ended");
    return jsonResponse(request, http::status::accepted, {{"id", id}, {"cancel", outcome}});
}

Response Api::input(const Request& request, const std::string& id) {
    Json body;
    Response refusal;
    // The body is judged before the id, so a malformed answer is refused as such even when the
    // operation does not exist.
    if (!readBody(request, &body, &refusal, false)) return refusal;
    const veska::Container answer = ReadAnswer(body);
    Json record;
    std::string terminal;
    if (!store_.find(id, &record, &terminal))
        return Error(request, http::status::not_found, "no such operation");
    TerminalHost* h = host(terminal);
    // The host has the last word on whether this operation is waiting for input; a late answer
    // ends as a 409.
    if (h == nullptr || !h->answerInput(id, answer))
        return Error(request, http::status::conflict, "the operation waits for no input");
    return jsonResponse(request, http::status::accepted, {{"id", id}, {"answered", true}});
}

// Lists journal entries in short form, filtered by the query. Filters that are absent are passed
// on as empty texts.
Response Api::journal(const Request& request, const std::map<std::string, std::string>& query) {
    Journal journal;
    if (!journal.Ok())
        return Error(request, http::status::service_unavailable, "no journal: " + journal.Error());
    VESKA_ECR_INTERFACE::JournalQuery q;
    auto get = [&](const char* key) {
        auto it = query.find(key);
        return it == query.end() ? std::string() : it->second;
    };
    // "today" wins over "since" when both are given.
    q.since = flag(query, "today") ? startOfToday() : get("since");
    q.until = get("until");
    q.operation = get("operation");
    q.inDoubtOnly = flag(query, "in_doubt");
    Json list = Json::array();
    for (const JournalEntry& e : journal.List(q)) list.push_back(entryJson(e, false));
    return jsonResponse(request, http::status::ok, {{"entries", list}});
}

Response Api::journalEntry(const Request& request, const std::string& text) {
    long long id = 0;
    Journal journal;
    JournalEntry e;
    // The order matters: the id is parsed before it is used for the lookup. A malformed number and
    // an unknown one get the same 404.
    if (!parseId(text, &id) || !journal.Ok() || !journal.Entry(id, &e))
        return Error(request, http::status::not_found, "no such journal entry");
    return jsonResponse(request, http::status::ok, entryJson(e, true));
}

// Records what was found out about an entry in doubt. The note is checked first, so nothing is
// written without an explanation; an entry that is not in doubt gives 409 and stays as it is.
Response Api::resolve(const Request& request, const std::string& text) {
    Json body;
    Response refusal;
    if (!readBody(request, &body, &refusal, false)) return refusal;
    // value() throws on anything but an object, hence the test. A missing note becomes null and
    // fails the string check below.
    const Json note = body.is_object() ? body.value("note", Json()) : Json();
    if (!note.is_string() || note.get<std::string>().empty())
        return Error(request, http::status::bad_request, "note: what was found, as a text");
    long long id = 0;
    Journal journal;
    if (!parseId(text, &id) || !journal.Ok())
        return Error(request, http::status::not_found, "no such journal entry");
    switch (journal.Resolve(id, note.get<std::string>())) {
        case Journal::Resolved:
            break;
        case Journal::NotFound:
            return Error(request, http::status::not_found, "no such journal entry");
        case Journal::NotInDoubt:
            return Error(request, http::status::conflict, "the entry is not in doubt");
        default:
            return Error(request, http::status::internal_server_error,
                         "the journal could not be written: " + journal.Error());
    }
    JournalEntry e;
    // Read again after the write, so the answer shows the resolution and its note.
    journal.Entry(id, &e);
    return jsonResponse(request, http::status::ok, entryJson(e, false));
}

// Judges a WebSocket handshake for a terminal's events. Null means refused, with *refusal filled
// in; otherwise the host is returned, *after holds the sequence number the client gave, or 0
// without one, and *subprotocol says whether it offered "veska.v1".
TerminalHost* Api::admitEvents(const Request& request, Response* refusal, uint64_t* after,
                               bool* subprotocol) {
    bool cors = false;
    if (!admit(request, refusal, &cors)) return nullptr;
    std::vector<std::string> path;
    std::map<std::string, std::string> query;
    splitTarget(request.target(), &path, &query);
    const auto protocols = request[http::field::sec_websocket_protocol];
    // Either form of the token is enough: the header for ordinary clients, the subprotocol for
    // browsers. It is checked before the path, so a caller without a token cannot find out which
    // terminals exist.
    if (!access_.bearer(request[http::field::authorization]) &&
        !access_.subprotocolToken(protocols)) {
        *refusal = Error(request, http::status::unauthorized,
                         "a bearer token is needed: Authorization, or the subprotocol "
                         "veska.bearer.<token>");
        return nullptr;
    }
    TerminalHost* h =
        path.size() == 4 && path[0] == "v1" && path[1] == "terminals" && path[3] == "events"
            ? host(path[2])
            : nullptr;
    if (h == nullptr) {
        *refusal = Error(request, http::status::not_found, "no such event stream");
        return nullptr;
    }
    *after = 0;
    auto it = query.find("after");
    if (it != query.end()) {
        long long n = 0;
        // "after=42" passes; "after=" and "after=-1" are refused with 400 rather than read as 0.
        if (!parseId(it->second, &n)) {
            *refusal = Error(request, http::status::bad_request, "after: a sequence number");
            return nullptr;
        }
        *after = static_cast<uint64_t>(n);
    }
    *subprotocol = protocols.find("veska.v1") != boost::beast::string_view::npos;
    return h;
}

}  // namespace bridge
