#include "tools/trace/LineKinds.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace trace {

namespace {

enum class Shape {
    Fixed,   // the text is the label alone
    Detail,  // the label, then a value to the end of the entry
    Number,  // the label, then a signed decimal number
};

struct Pattern {
    const char* label;
    LineKind kind;
    Shape shape;
};

constexpr Pattern kPatterns[] = {
    {"FunctionTemplate - _sDC2 : <", LineKind::Result, Shape::Detail},
    {"FunctionTemplate (Before) - fctOut - fctIn : ", LineKind::RunnerBefore, Shape::Detail},
    {"FunctionTemplate (After) - fctOut / fctIn : ", LineKind::RunnerAfter, Shape::Detail},
    {"FunctionTemplate - Trop de trames sans message : ", LineKind::TooManyEmpty, Shape::Number},
    {"FunctionTemplate - Exception de la fonction ", LineKind::CallbackException, Shape::Detail},
    {"Erreur de configuration.\nFin du programme.\n", LineKind::ConfigError, Shape::Fixed},
    {"SignOn - tag", LineKind::SignOnTimeout, Shape::Detail},
    {"addTagLength - Longueur invalide : ", LineKind::ContainerError, Shape::Detail},
    {"addTagValue - Valeur trop longue : ", LineKind::ContainerError, Shape::Detail},

    {"SendAppli - Emmission FCT - MsgOut : ", LineKind::AnnounceIX, Shape::Detail},
    {"SendAppli - Emmission FCT - fctOut : ", LineKind::Ignored, Shape::Detail},
    {"SendAppli - Message trop long : ", LineKind::MessageTooLong, Shape::Number},
    {"SendAppli - resp : ", LineKind::AckWaitResult, Shape::Number},
    {"SendAppli - Reception Trames:: - ucMsgIn : ", LineKind::AckWaitData, Shape::Detail},
    {"SendAppli - Reception Trames:: - fctIn : ", LineKind::Ignored, Shape::Detail},
    {"SendAppli - Reception Trames:: - DataIn : ", LineKind::Ignored, Shape::Detail},
    {"SendAppli - Trames:: re\xC3\xA7u - DataIn : ", LineKind::Ignored, Shape::Fixed},
    {"communicateClient->SendAppli - resp : ", LineKind::SendResult, Shape::Number},
    {"Empil - bufOut : ", LineKind::Ignored, Shape::Detail},
    {"Depil - Trame : ", LineKind::Depil, Shape::Detail},
    {"Depil - fctID : ", LineKind::Ignored, Shape::Detail},
    {"Depil - DC : ", LineKind::Ignored, Shape::Detail},
    {"ReceiveAppli - Reception FCT - ucMsgIn : ", LineKind::ReceivedData, Shape::Detail},
    {"ReceiveAppli - Envoi Trames:: - ", LineKind::Ignored, Shape::Detail},
    {"ReceiveAppli - Trames:: envoy\xC3\xA9 - ucMsgOut : ", LineKind::AnnounceAK, Shape::Detail},
    {"ReceiveAppli - Responses::DSYNC - NTrames:: envoy\xC3\xA9- ucMsgOut : ",
     LineKind::AnnounceNKDsync, Shape::Detail},
    {"ReceiveAppli - DEFAULT NTrames:: envoy\xC3\xA9- ucMsgOut : ", LineKind::AnnounceNKOther,
     Shape::Detail},
    {"ReceiveAppli - Command failure : ", LineKind::WaitFailure, Shape::Fixed},
    {"ReceiveAppli - Format Error", LineKind::WaitFormatError, Shape::Fixed},
    {"Mode de connexion invalide", LineKind::InvalidMode, Shape::Fixed},

    {"PreSend - ", LineKind::PreSend, Shape::Detail},
    {"PreReceive :Elapsed time : ", LineKind::Elapsed, Shape::Detail},
    {"PreReceive - Trame : ", LineKind::PreReceiveFrame, Shape::Detail},
    {"PreReceive - CRC Erronn\xC3\xA9"
     "e",
     LineKind::ReceivedBadTrailer, Shape::Fixed},
    {"PreReceive - FIN DE TRANSMISSION DU TPE", LineKind::ReceivedOT, Shape::Fixed},
    {"PreReceive - Trames:: re\xC3\xA7u", LineKind::ReceivedAK, Shape::Fixed},
    {"PreReceive - NAK re\xC3\xA7u", LineKind::ReceivedNK, Shape::Fixed},
    {"PreReceive - MSG re\xC3\xA7u", LineKind::ReceivedIX, Shape::Fixed},
    {"PreReceive - Autre re\xC3\xA7u", LineKind::ReceivedOther, Shape::Fixed},

    {"CRS232 - Handle value : ", LineKind::PortHandle, Shape::Detail},
    {"CRS232 - OpenPort success. Port Name : ", LineKind::PortOpen, Shape::Detail},
    {"CRS232 - OpenPort Failure. Port Name : ", LineKind::PortOpenFailure, Shape::Detail},
    {"CRS232 - OpenPort Failure. Error : ", LineKind::PortOpenFailure, Shape::Detail},
    {"CRS232 - unable to ", LineKind::PortError, Shape::Detail},
    {"CRS232 - ClosePort success. Port Name : ", LineKind::PortClose, Shape::Detail},
    {"Port inconnu.", LineKind::PortUnknown, Shape::Fixed},
    {"CTCP - Connexion : ", LineKind::PortOpen, Shape::Detail},
    {"CTCP - Ecoute : ", LineKind::PortOpen, Shape::Detail},
    {"CTCP - Connexion refusee : ", LineKind::PortOpenFailure, Shape::Detail},
    {"CTCP - Nom inconnu : ", LineKind::PortOpenFailure, Shape::Detail},
    {"CTCP - Delai de connexion depasse : ", LineKind::PortOpenFailure, Shape::Detail},
    {"CTCP - Echec de connexion : ", LineKind::PortOpenFailure, Shape::Detail},
    {"CTCP - Ecoute impossible : ", LineKind::PortOpenFailure, Shape::Detail},
    {"CTCP - Parametres invalides : ", LineKind::PortOpenFailure, Shape::Detail},
    {"CTCP - Aucun terminal connecte : ", LineKind::PortOpenFailure, Shape::Detail},
    {"CTCP - Connexion perdue : ", LineKind::LineDown, Shape::Detail},
    {"CTCP - Fermeture : ", LineKind::PortClose, Shape::Detail},
    {"CTCP - Reconnexion : ", LineKind::NetworkReconnect, Shape::Detail},
    {"CTCP - Attente du terminal : ", LineKind::NetworkWait, Shape::Detail},
    {"CTCP - Second terminal refuse : ", LineKind::NetworkSecond, Shape::Detail},
    {"Send - Trame : ", LineKind::Sent, Shape::Detail},
    {"Receive - Header : ", LineKind::ReceiveHeader, Shape::Detail},
    {"Receive - Trame : ", LineKind::ReceiveBody, Shape::Detail},
    {"Receive - Attente message ", LineKind::WaitingMessage, Shape::Detail},
    {"Receive - Format de donnees incorrecte.", LineKind::ReceiveBadMarker, Shape::Fixed},
    {"Receive - Depassement de la longueur de donnees maximale. Longueur : ",
     LineKind::ReceiveOverlong, Shape::Number},
    {"Receive - Erreur de lecture : ", LineKind::ReceiveReadError, Shape::Number},
    {"Receive - Impossible de lire le packet : ", LineKind::ReceiveCut, Shape::Number},
    {"Receive - Ligne interrompue : ", LineKind::LineDown, Shape::Detail},
};

// "-12abc" -> -12, rest "abc".
long leadingNumber(const std::string& s, std::string& rest) {
    size_t i = 0;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
    size_t digits = i;
    while (digits < s.size() && std::isdigit(static_cast<unsigned char>(s[digits]))) ++digits;
    if (digits == i) {
        rest = s;
        return 0;
    }
    rest = s.substr(digits);
    return std::strtol(s.substr(0, digits).c_str(), nullptr, 10);
}

bool startsWith(const std::string& s, const char* p, size_t n) {
    return s.compare(0, n, p) == 0;
}

constexpr const char* kStartHead = "********** ";
constexpr const char* kStartTail = " - Debut **********";
constexpr const char* kEndHead = "-------------------- ";
constexpr const char* kEndTail = " - Fin --------------------";

bool operationLine(const std::string& text, Line& out) {
    const char* head;
    const char* tail;
    if (startsWith(text, kStartHead, std::strlen(kStartHead))) {
        head = kStartHead;
        tail = kStartTail;
        out.kind = LineKind::OpStart;
    } else if (startsWith(text, kEndHead, std::strlen(kEndHead))) {
        head = kEndHead;
        tail = kEndTail;
        out.kind = LineKind::OpEnd;
    } else {
        return false;
    }
    size_t at = text.find(tail, std::strlen(head));
    if (at == std::string::npos) {
        out.kind = LineKind::Unknown;
        return false;
    }
    out.detail = text.substr(std::strlen(head), at - std::strlen(head));
    // The sign-on start line names the class as well.
    if (out.detail == "CECRAPI::SignOn") out.detail = "SignOn";
    std::string rest = text.substr(at + std::strlen(tail));
    if (out.kind == LineKind::OpEnd && !rest.empty() && rest[0] == '\n') rest.erase(0, 1);
    out.surplus = rest;
    return true;
}

}  // namespace

Line Classify(const Entry& entry) {
    Line line;
    const std::string& text = entry.text;
    if (operationLine(text, line)) return line;
    for (const auto& p : kPatterns) {
        size_t n = std::strlen(p.label);
        if (!startsWith(text, p.label, n)) continue;
        line.kind = p.kind;
        std::string rest = text.substr(n);
        switch (p.shape) {
            case Shape::Fixed:
                line.surplus = rest;
                break;
            case Shape::Detail:
                line.detail = rest;
                break;
            case Shape::Number:
                line.number = leadingNumber(rest, line.surplus);
                break;
        }
        break;
    }
    switch (line.kind) {
        case LineKind::Result: {
            // "<item>": the item ends at the last '>' of the entry.
            size_t close = line.detail.rfind('>');
            if (close != std::string::npos) {
                line.surplus = line.detail.substr(close + 1);
                line.detail.resize(close);
            }
            break;
        }
        case LineKind::Elapsed: {
            // Raw piece "<elapsed>  - Timeout <time-out>".
            std::string rest;
            line.number = leadingNumber(line.detail, rest);
            const std::string sep = "  - Timeout ";
            if (rest.compare(0, sep.size(), sep) == 0)
                line.number2 = leadingNumber(rest.substr(sep.size()), line.surplus);
            break;
        }
        default:
            break;
    }
    return line;
}

bool TakesNoText(LineKind kind) {
    switch (kind) {
        case LineKind::OpStart:
        case LineKind::OpEnd:
        case LineKind::ConfigError:
        case LineKind::WaitFailure:
        case LineKind::WaitFormatError:
        case LineKind::InvalidMode:
        case LineKind::ReceivedBadTrailer:
        case LineKind::ReceivedOT:
        case LineKind::ReceivedAK:
        case LineKind::ReceivedNK:
        case LineKind::ReceivedIX:
        case LineKind::ReceivedOther:
        case LineKind::PortUnknown:
        case LineKind::ReceiveBadMarker:
        case LineKind::Result:
        case LineKind::AckWaitResult:
        case LineKind::SendResult:
        case LineKind::TooManyEmpty:
        case LineKind::Elapsed:
        case LineKind::ReceiveOverlong:
        case LineKind::ReceiveCut:
            return true;
        default:
            return false;
    }
}

}  // namespace trace
