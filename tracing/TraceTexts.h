// The fixed texts of the trace: the layers' prefixes and the text that starts each entry after
// its prefix. The library writes them and veska-trace classifies lines by them, so one place
// holds each. They are the system's own texts: never change a byte (the accented letters are
// written as their UTF-8 bytes, whatever the editor's encoding).
#ifndef VESKA_TRACING_TRACETEXTS_H
#define VESKA_TRACING_TRACETEXTS_H

namespace tracing::text {

// Prefixes, written when the trace mode has bit 4.
inline constexpr char kApiPrefix[] = "VESKAAPI::";
inline constexpr char kProcessPrefix[] = "CProcess::";
inline constexpr char kConfigurePrefix[] = "CProcess::configureECRAPI()";
inline constexpr char kPreProcessPrefix[] = "CPreProcess::";
inline constexpr char kPortPrefix[] = "CRS232::";
inline constexpr char kNetworkPrefix[] = "CTCP::";
inline constexpr char kJournalPrefix[] = "CJournal::";

// An operation's first and last lines: head, the operation's name, tail (and a line feed after
// the last line's tail). The sign-on names its class.
inline constexpr char kStartHead[] = "********** ";
inline constexpr char kStartTail[] = " - Debut **********";
inline constexpr char kEndHead[] = "-------------------- ";
inline constexpr char kEndTail[] = " - Fin --------------------";
inline constexpr char kSignOnName[] = "CECRAPI::SignOn";

// The operations and the function runner (api/).
inline constexpr char kConfigError[] = "Erreur de configuration.\nFin du programme.\n";
inline constexpr char kConfigureBusy[] =
    "InitAPI - Operation en cours, configuration impossible : ";
inline constexpr char kInitApiWait[] = "InitAPI - Attente de la fin de l'operation en cours : ";
inline constexpr char kDelApiWait[] = "delAPI - Attente de la fin de l'operation en cours : ";
inline constexpr char kBusy[] =
    "isBusy - Op\xC3\xA9ration impossible : TPE occup\xC3\xA9 - en cours : ";
inline constexpr char kAbortRunning[] = "Abort - Annulation de l'operation en cours : ";
// An abort asked for before the running operation's request was written, which it follows.
inline constexpr char kAbortHeld[] = "Abort - Annulation a l'emission de la demande : ";
inline constexpr char kAbortDropped[] =
    "Abort - Annulation abandonnee, operation terminee avant sa demande : ";
// The three sign-on time-outs share their head, by which the reader knows them.
inline constexpr char kSignOnTimeoutHead[] = "SignOn - tag";
inline constexpr char kSignOnTransTimeout[] = "SignOn - tagTransTimeOut : ";
inline constexpr char kSignOnOperTimeout[] = "SignOn - tagOperTimeOut : ";
inline constexpr char kSignOnEndDayTimeout[] = "SignOn - tagManDayTimeOut : ";
inline constexpr char kRunnerBefore[] = "FunctionTemplate (Before) - fctOut - fctIn : ";
inline constexpr char kRunnerAfter[] = "FunctionTemplate (After) - fctOut / fctIn : ";
inline constexpr char kRunnerTooManyEmpty[] = "FunctionTemplate - Trop de trames sans message : ";
// Followed by the callback's name and " : ".
inline constexpr char kCallbackException[] = "FunctionTemplate - Exception de la fonction ";
inline constexpr char kResult[] = "FunctionTemplate - _sDC2 : <";
inline constexpr char kAsyncException[] = "runAsync - Exception de la fonction de fin";
inline constexpr char kCancelNotRunning[] = "cancel - Aucune operation en cours";
inline constexpr char kCancelRunning[] = "cancel - Annulation de l'operation en cours : ";
inline constexpr char kCancelNotSent[] = "cancel - Demande d'annulation non emise : ";
inline constexpr char kCancelHeld[] = "cancel - Annulation a l'emission de la demande : ";
inline constexpr char kCancelDropped[] =
    "cancel - Annulation abandonnee, operation terminee avant sa demande : ";
inline constexpr char kCancelException[] = "cancel - Exception de la fonction abortSent";

// The message layer (message/).
inline constexpr char kInvalidMode[] = "Mode de connexion invalide";
inline constexpr char kInvalidRole[] = "Role de connexion invalide : ";
inline constexpr char kInvalidLength[] = "addTagLength - Longueur invalide : ";
inline constexpr char kValueTooLong[] = "addTagValue - Valeur trop longue : ";
inline constexpr char kEmpil[] = "Empil - bufOut : ";
inline constexpr char kDepilFrame[] = "Depil - Trame : ";
inline constexpr char kDepilFunction[] = "Depil - fctID : ";
inline constexpr char kDepilContainer[] = "Depil - DC : ";
inline constexpr char kSendResult[] = "communicateClient->SendAppli - resp : ";
inline constexpr char kMessageTooLong[] = "SendAppli - Message trop long : ";
inline constexpr char kSendFunction[] = "SendAppli - Emmission FCT - fctOut : ";
inline constexpr char kSendMessage[] = "SendAppli - Emmission FCT - MsgOut : ";
inline constexpr char kAbortFunction[] = "SendAbort - Emmission FCT - fctOut : ";
inline constexpr char kAbortMessage[] = "SendAbort - Emmission FCT - MsgOut : ";
inline constexpr char kAckWaitStatus[] = "SendAppli - resp : ";
inline constexpr char kAckWaitMessage[] = "SendAppli - Reception Trames:: - ucMsgIn : ";
inline constexpr char kAckWaitFunction[] = "SendAppli - Reception Trames:: - fctIn : ";
inline constexpr char kAckWaitContainer[] = "SendAppli - Reception Trames:: - DataIn : ";
inline constexpr char kAckWaitAcknowledged[] = "SendAppli - Trames:: re\xC3\xA7u - DataIn : ";
inline constexpr char kAbortAcknowledged[] = "ReceiveAppli - Acquittement de l'annulation recu";
inline constexpr char kWaitFormatError[] = "ReceiveAppli - Format Error";
inline constexpr char kWaitFailure[] = "ReceiveAppli - Command failure : ";
inline constexpr char kEmptyFrameIgnored[] = "ReceiveAppli - Trame sans message ignoree : ";
inline constexpr char kReceiveTooManyEmpty[] = "ReceiveAppli - Trop de trames sans message : ";
inline constexpr char kReceivedMessage[] = "ReceiveAppli - Reception FCT - ucMsgIn : ";
inline constexpr char kAnswerFunctionIn[] = "ReceiveAppli - Envoi Trames:: - fctIn : ";
inline constexpr char kAnswerFunctionOut[] = "ReceiveAppli - Envoi Trames:: - fctOut : ";
inline constexpr char kAnswerFunctionRef[] = "ReceiveAppli - Envoi Trames:: - fctRef : ";
inline constexpr char kAckSent[] = "ReceiveAppli - Trames:: envoy\xC3\xA9 - ucMsgOut : ";
inline constexpr char kDsyncRefusalSent[] =
    "ReceiveAppli - Responses::DSYNC - NTrames:: envoy\xC3\xA9- ucMsgOut : ";
inline constexpr char kOtherRefusalSent[] =
    "ReceiveAppli - DEFAULT NTrames:: envoy\xC3\xA9- ucMsgOut : ";
// A frame carrying data that is no answer of the operation under way: its status, then why.
inline constexpr char kFrameSkipped[] = "ReceiveAppli - Trame ignoree : ";
// A final the register acknowledged already, sent again: acknowledged again, not taken.
inline constexpr char kFinalRepeated[] = "ReceiveAppli - Reponse deja acquittee, repetee : ";
// The final of an earlier operation that ended without it: its function, its reference (the
// journal entry) and the container, masked.
inline constexpr char kLateAnswer[] = "ReceiveAppli - Reponse tardive de l'operation precedente : ";
// The terminal refused the abort request: the operation goes on.
inline constexpr char kAbortRefused[] = "ReceiveAppli - Annulation refusee par le TPE";

// The frame layer (link/CPreProcess).
inline constexpr char kPreSend[] = "PreSend - ";
// Followed by a raw piece: the elapsed time, kTimeoutSeparator, the time-out.
inline constexpr char kElapsed[] = "PreReceive :Elapsed time : ";
inline constexpr char kTimeoutSeparator[] = "  - Timeout ";
inline constexpr char kPreReceiveFrame[] = "PreReceive - Trame : ";
inline constexpr char kBadTrailer[] =
    "PreReceive - CRC Erronn\xC3\xA9"
    "e";
inline constexpr char kEndOfTransmission[] = "PreReceive - FIN DE TRANSMISSION DU TPE";
inline constexpr char kAckReceived[] = "PreReceive - Trames:: re\xC3\xA7u";
inline constexpr char kNakReceived[] = "PreReceive - NAK re\xC3\xA7u";
inline constexpr char kMessageReceived[] = "PreReceive - MSG re\xC3\xA7u";
inline constexpr char kOtherReceived[] = "PreReceive - Autre re\xC3\xA7u";

// The serial port (link/CRS232). The three setting failures share their head, by which the
// reader knows them.
inline constexpr char kPortUnknown[] = "Port inconnu.";
inline constexpr char kPortHandle[] = "CRS232 - Handle value : ";
inline constexpr char kPortOpened[] = "CRS232 - OpenPort success. Port Name : ";
inline constexpr char kPortOpenFailureName[] = "CRS232 - OpenPort Failure. Port Name : ";
inline constexpr char kPortOpenFailureError[] = "CRS232 - OpenPort Failure. Error : ";
inline constexpr char kPortErrorHead[] = "CRS232 - unable to ";
inline constexpr char kPortNoSettings[] = "CRS232 - unable to GetCommState";
inline constexpr char kPortNoDcb[] = "CRS232 - unable to set comport dcb settings";
inline constexpr char kPortNoCfg[] = "CRS232 - unable to set comport cfg settings";
inline constexpr char kPortClosed[] = "CRS232 - ClosePort success. Port Name : ";
inline constexpr char kPortReopen[] = "CRS232 - Reouverture du port. Port Name : ";
inline constexpr char kSent[] = "Send - Trame : ";
inline constexpr char kSendFailure[] = "Send - Echec d'ecriture : ";
// Followed by the port's name.
inline constexpr char kWaitingMessage[] = "Receive - Attente message ";
inline constexpr char kReceiveHeader[] = "Receive - Header : ";
inline constexpr char kReceiveBody[] = "Receive - Trame : ";
inline constexpr char kBadMarker[] = "Receive - Format de donnees incorrecte.";
inline constexpr char kSkipped[] = "Receive - Octets ignores : ";
inline constexpr char kOverlong[] =
    "Receive - Depassement de la longueur de donnees maximale. Longueur : ";
inline constexpr char kReadError[] = "Receive - Erreur de lecture : ";
inline constexpr char kCut[] = "Receive - Impossible de lire le packet : ";
inline constexpr char kLineDown[] = "Receive - Ligne interrompue : ";
inline constexpr char kLockWait[] = "Attente du verrou depassee : ";

// The network line (link/CTCP).
inline constexpr char kTcpInvalid[] = "CTCP - Parametres invalides : ";
inline constexpr char kTcpListening[] = "CTCP - Ecoute : ";
inline constexpr char kTcpListenFailed[] = "CTCP - Ecoute impossible : ";
inline constexpr char kTcpUnknownName[] = "CTCP - Nom inconnu : ";
inline constexpr char kTcpRefused[] = "CTCP - Connexion refusee : ";
inline constexpr char kTcpTimeout[] = "CTCP - Delai de connexion depasse : ";
inline constexpr char kTcpConnectFailed[] = "CTCP - Echec de connexion : ";
inline constexpr char kTcpConnected[] = "CTCP - Connexion : ";
inline constexpr char kTcpSecond[] = "CTCP - Second terminal refuse : ";
inline constexpr char kTcpLost[] = "CTCP - Connexion perdue : ";
inline constexpr char kTcpReconnect[] = "CTCP - Reconnexion : ";
inline constexpr char kTcpWaiting[] = "CTCP - Attente du terminal : ";
inline constexpr char kTcpNoTerminal[] = "CTCP - Aucun terminal connecte : ";
inline constexpr char kTcpClosed[] = "CTCP - Fermeture : ";
inline constexpr char kTcpListenRefused[] =
    "CTCP - Ecoute refusee, Listen hors boucle locale sans Allow : ";
inline constexpr char kTcpAllowInvalid[] = "CTCP - Allow invalide : ";
inline constexpr char kTcpNotAllowed[] = "CTCP - Adresse non autorisee, connexion fermee : ";
inline constexpr char kTcpSilent[] = "CTCP - Connexion muette fermee : ";

// The journal (journal/).
inline constexpr char kJournalUnavailable[] = "Journal indisponible : ";
inline constexpr char kInDoubt[] = "Operation incertaine : ";
inline constexpr char kJournalFallback[] = "Journal en secours : ";
inline constexpr char kJournalMerged[] = "Journal complete : ";
inline constexpr char kJournalLost[] = "Entree perdue : ";
inline constexpr char kJournalSettled[] = "Reponse tardive enregistree : ";

// The prefixes, longest first where one starts another: the reader takes the first that fits.
inline constexpr const char* kPrefixes[] = {
    kConfigurePrefix, kApiPrefix,     kProcessPrefix, kPreProcessPrefix,
    kPortPrefix,      kNetworkPrefix, kJournalPrefix,
};

// Every text above that starts an entry after its prefix (the operations' first and last lines
// are built from their pieces): what the library can write, for the reader's tests.
inline constexpr const char* kEntryTexts[] = {
    kConfigError,
    kConfigureBusy,
    kInitApiWait,
    kDelApiWait,
    kBusy,
    kAbortRunning,
    kAbortHeld,
    kAbortDropped,
    kSignOnTransTimeout,
    kSignOnOperTimeout,
    kSignOnEndDayTimeout,
    kRunnerBefore,
    kRunnerAfter,
    kRunnerTooManyEmpty,
    kCallbackException,
    kResult,
    kAsyncException,
    kCancelNotRunning,
    kCancelRunning,
    kCancelNotSent,
    kCancelHeld,
    kCancelDropped,
    kCancelException,
    kInvalidMode,
    kInvalidRole,
    kInvalidLength,
    kValueTooLong,
    kEmpil,
    kDepilFrame,
    kDepilFunction,
    kDepilContainer,
    kSendResult,
    kMessageTooLong,
    kSendFunction,
    kSendMessage,
    kAbortFunction,
    kAbortMessage,
    kAckWaitStatus,
    kAckWaitMessage,
    kAckWaitFunction,
    kAckWaitContainer,
    kAckWaitAcknowledged,
    kAbortAcknowledged,
    kWaitFormatError,
    kWaitFailure,
    kEmptyFrameIgnored,
    kReceiveTooManyEmpty,
    kReceivedMessage,
    kAnswerFunctionIn,
    kAnswerFunctionOut,
    kAnswerFunctionRef,
    kAckSent,
    kDsyncRefusalSent,
    kOtherRefusalSent,
    kFrameSkipped,
    kFinalRepeated,
    kLateAnswer,
    kAbortRefused,
    kPreSend,
    kElapsed,
    kPreReceiveFrame,
    kBadTrailer,
    kEndOfTransmission,
    kAckReceived,
    kNakReceived,
    kMessageReceived,
    kOtherReceived,
    kPortUnknown,
    kPortHandle,
    kPortOpened,
    kPortOpenFailureName,
    kPortOpenFailureError,
    kPortNoSettings,
    kPortNoDcb,
    kPortNoCfg,
    kPortClosed,
    kPortReopen,
    kSent,
    kSendFailure,
    kWaitingMessage,
    kReceiveHeader,
    kReceiveBody,
    kBadMarker,
    kSkipped,
    kOverlong,
    kReadError,
    kCut,
    kLineDown,
    kLockWait,
    kTcpInvalid,
    kTcpListening,
    kTcpListenFailed,
    kTcpUnknownName,
    kTcpRefused,
    kTcpTimeout,
    kTcpConnectFailed,
    kTcpConnected,
    kTcpSecond,
    kTcpLost,
    kTcpReconnect,
    kTcpWaiting,
    kTcpNoTerminal,
    kTcpClosed,
    kTcpListenRefused,
    kTcpAllowInvalid,
    kTcpNotAllowed,
    kTcpSilent,
    kJournalUnavailable,
    kInDoubt,
    kJournalFallback,
    kJournalMerged,
    kJournalLost,
    kJournalSettled,
};

}  // namespace tracing::text

#endif
