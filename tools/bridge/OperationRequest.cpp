/*
 * Checks a JSON body and builds the request container from it, throwing RequestError at the first
 * thing that does not fit. ReadOperationRequest() resolves the operation first, then either parses
 * the raw text and returns, or adds amount, currency and transaction in that order and appends the
 * free items. ReadItems() and addItem() call each other to descend into groups. ReadAnswer() uses
 * the same item reader for input answers, without the typed fields.
 */
#include "tools/bridge/OperationRequest.h"

#include <strings.h>

namespace bridge {

namespace {

// OperationByName() searches this table alone, so an operation left out of it cannot be requested
// by name.
constexpr veska::Operation kAll[] = {
    veska::Operation::SignOn,
    veska::Operation::OpenSession,
    veska::Operation::Payment,
    veska::Operation::RefillCard,
    veska::Operation::Abort,
    veska::Operation::CloseSession,
    veska::Operation::SignOff,
    veska::Operation::ManualEndOfDay,
    veska::Operation::TotalReceipt,
    veska::Operation::TransactReceiptDuplicate,
    veska::Operation::TransactStatus,
    veska::Operation::EchoTest,
    veska::Operation::TransLog,
    veska::Operation::Void,
    veska::Operation::ETopUp,
    veska::Operation::ETopUpStatus,
    veska::Operation::EligibilityCheck,
    veska::Operation::RecordDiscount,
};

void addItem(veska::Container* c, const std::string& tag, const Json& value) {
    try {
        // A tag starting with 'A' is a group and recurses through ReadItems(); any other tag takes
        // a string.
        if (!tag.empty() && tag[0] == 'A') {
            if (!value.is_object() && !value.is_array())
                throw RequestError(400, "items: the group " + tag + " holds items, not a value");
            c->group(tag, ReadItems(value));
        } else {
            // Numbers are refused, since a JSON number cannot carry the leading zeros of a value
            // such as "000123".
            if (!value.is_string())
                throw RequestError(400, "items: the value of " + tag + " is a string");
            c->add(tag, value.get<std::string>());
        }
    } catch (const std::invalid_argument& e) {
        // The container's own complaints become a 400. A RequestError from a nested group is a
        // runtime_error, so it passes these handlers unchanged.
        throw RequestError(400, std::string("items: ") + e.what());
    } catch (const std::length_error& e) {
        throw RequestError(400, std::string("items: ") + e.what());
    }
}

bool digits(const std::string& s) {
    return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

bool OperationByName(const std::string& name, veska::Operation* operation) {
    for (veska::Operation o : kAll)
        if (strcasecmp(name.c_str(), veska::toString(o)) == 0) {
            *operation = o;
            return true;
        }
    return false;
}

// Null gives an empty container. The list form can repeat a tag, which an object keyed by tag
// cannot.
veska::Container ReadItems(const Json& items) {
    veska::Container c;
    if (items.is_object()) {
        for (auto it = items.begin(); it != items.end(); ++it) addItem(&c, it.key(), it.value());
    } else if (items.is_array()) {
        for (const Json& item : items) {
            if (!item.is_object() || !item.contains("tag") || !item.at("tag").is_string())
                throw RequestError(400, "items: each item is {\"tag\": T, \"value\": V}");
            const std::string tag = item.at("tag").get<std::string>();
            // "items" wins over "value" when both are present. With neither, addItem() receives
            // null and refuses it for groups and plain tags alike.
            addItem(&c, tag,
                    item.contains("items") ? item.at("items") : item.value("value", Json()));
        }
    } else if (!items.is_null()) {
        throw RequestError(400, "items: an object of tags, or a list of items");
    }
    return c;
}

OperationRequest ReadOperationRequest(const Json& body, const Fields& fields) {
    if (!body.is_object()) throw RequestError(400, "the body is a JSON object");
    OperationRequest out;
    // A missing name reads as null and fails the same string test as a name of the wrong type.
    const Json name = body.value("operation", Json());
    if (!name.is_string())
        throw RequestError(400, "operation: the name of an operation, as \"Payment\"");
    if (!OperationByName(name.get<std::string>(), &out.operation))
        throw RequestError(400,
                           "operation: no operation is called '" + name.get<std::string>() + "'");
    // Unknown fields are refused so that a misspelt "amout" is reported instead of the operation
    // running without its amount.
    for (auto it = body.begin(); it != body.end(); ++it)
        if (it.key() != "operation" && it.key() != "amount" && it.key() != "currency" &&
            it.key() != "transaction" && it.key() != "items" && it.key() != "raw")
            throw RequestError(400, "unknown field '" + it.key() + "'");
    if (body.contains("raw")) {
        // The operation is known to be present by now, so a size of 2 means that "raw" is the only
        // other field.
        if (body.size() != 2 || !body.at("raw").is_string())
            throw RequestError(400,
                               "raw: a container's text, and nothing else beside the operation");
        std::string error;
        size_t offset = 0;
        if (!veska::Container::tryParse(body.at("raw").get<std::string>(), &out.request, &error,
                                        &offset))
            throw RequestError(400, "raw: " + error + " at " + std::to_string(offset));
        out.shown = ItemsJson(out.request);
        return out;
    }
    if (body.contains("amount")) {
        const Json& a = body.at("amount");
        // The type is tested before the value is read, so 12.5 is refused. An unsigned number too
        // large for long long turns negative in the conversion and fails the lower bound.
        if (!a.is_number_integer() || a.get<long long>() < 0 || a.get<long long>() > 999999999999LL)
            throw RequestError(400, "amount: a whole number of cents from 0 to 999999999999");
        std::string text = std::to_string(a.get<long long>());
        // With a width of 12, 1250 becomes "000000001250"; with 0 it stays "1250". The comparison
        // also keeps the unsigned subtraction below from wrapping when the text is longer than the
        // width.
        if (fields.amountWidth > static_cast<int>(text.size()))
            text.insert(0, static_cast<size_t>(fields.amountWidth) - text.size(), '0');
        out.request.add(fields.amountTag, text);
    }
    if (body.contains("currency")) {
        const Json& c = body.at("currency");
        // A value that is not a string becomes empty and fails the length test below.
        const std::string code = c.is_string() ? c.get<std::string>() : "";
        if (code.size() != 3 ||
            code.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") != std::string::npos)
            throw RequestError(400, "currency: three capital letters, as \"EUR\"");
        // Without a currency tag the code is not put into the container; it only has to match the
        // configured currency. A mismatch is a well-formed request that cannot be met, hence 422
        // and not 400.
        if (!fields.currencyTag.empty())
            out.request.add(fields.currencyTag, code);
        else if (code != fields.currency)
            throw RequestError(422,
                               "currency: the terminals take " + fields.currency + ", not " + code);
    }
    if (body.contains("transaction")) {
        const Json& t = body.at("transaction");
        if (!t.is_string() || !digits(t.get<std::string>()))
            throw RequestError(400, "transaction: the transaction number, as digits in a string");
        out.request.add(fields.transactionTag, t.get<std::string>());
    }
    if (body.contains("items")) {
        const veska::Container items = ReadItems(body.at("items"));
        veska::Container all;
        try {
            // Joining the raw texts and parsing again carries nested groups over whole. The typed
            // fields come first, so for a repeated tag ItemsJson() shows their value.
            all = veska::Container::parse(out.request.raw() + items.raw());
        } catch (const veska::ParseError& e) {
            throw RequestError(400, std::string("items: ") + e.what());
        }
        out.request = all;
    }
    out.shown = ItemsJson(out.request);
    return out;
}

// "raw" takes precedence over "items", and a body with neither gives an empty container.
veska::Container ReadAnswer(const Json& body) {
    if (!body.is_object()) throw RequestError(400, "the body is a JSON object");
    if (body.contains("raw")) {
        veska::Container c;
        std::string error;
        size_t offset = 0;
        if (!body.at("raw").is_string() ||
            !veska::Container::tryParse(body.at("raw").get<std::string>(), &c, &error, &offset))
            throw RequestError(400, "raw: not a container: " + error);
        return c;
    }
    return ReadItems(body.value("items", Json::object()));
}

}  // namespace bridge
