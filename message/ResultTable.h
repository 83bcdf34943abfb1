// The result codes: each code once, with its French message (the one the library has always
// given, byte for byte, UTF-8), its English one, and whether the library makes the code itself
// when it could not complete an operation (the others come from the terminal). Every reader of
// codes and texts (the binary interface, the modern faces, the tools) takes them from here.
#ifndef VESKA_MESSAGE_RESULTTABLE_H
#define VESKA_MESSAGE_RESULTTABLE_H

// X(identifier, code, french, english, made by the library); "106D" and "106E" have no message.
#define VESKA_RESULTS(X)                                                                           \
    X(R0000, "0000", "Processus bien execute.", "Completed successfully.", false)                  \
    X(R1050, "1050", "Echec de connexion ECR - EFT.", "ECR - EFT connection failed.", false)       \
    X(R1051, "1051", "Echec d'ouverture de session : Aucune connexion TPE - EFT existante.",       \
      "Session could not be opened: no terminal connection.", false)                               \
    X(R1052, "1052",                                                                               \
      "Echec d'ouverture de session : Attribution de numero de session impossible.",               \
      "Session could not be opened: no session number could be assigned.", false)                  \
    X(R1053, "1053", "Carte illisible ou invalide.", "Card unreadable or invalid.", false)         \
    X(R1054, "1054", "Code carte errone.", "Wrong card code.", false)                              \
    X(R1055, "1055", "Transaction de paiement impossible : aucune session disponible.",            \
      "Payment not possible: no session available.", false)                                        \
    X(R1056, "1056", "Transaction de paiement impossible : Operation refusee par le prestataire.", \
      "Payment not possible: declined by the provider.", false)                                    \
    X(R1057, "1057",                                                                               \
      "Transaction de paiement impossible : Donnees fournies incorrectes(en cas de paiement "      \
      "manuel).",                                                                                  \
      "Payment not possible: incorrect data supplied (manual payment).", false)                    \
    X(R1058, "1058", "Abandon de l'operation impossible.", "The operation could not be aborted.",  \
      false)                                                                                       \
    X(R1059, "1059", "Transaction à annuler est introuvable.",                                     \
      "The transaction to cancel was not found.", false)                                           \
    X(R105A, "105A", "Annulation de transaction impossible.",                                      \
      "The transaction could not be cancelled.", false)                                            \
    X(R105B, "105B", "Fermeture de session impossible : Existence d'operations non acheves.",      \
      "Session could not be closed: operations are not finished.", false)                          \
    X(R105C, "105C", "Fermeture de session impossible : Aucune session disponible.",               \
      "Session could not be closed: no session available.", false)                                 \
    X(R105D, "105D", "Deconnexion impossible : Session deja ouverte.",                             \
      "Sign-off not possible: a session is still open.", false)                                    \
    X(R105E, "105E", "Forcage de fin de journee reussi.", "Forced end of day succeeded.", false)   \
    X(R105F, "105F", "Forcage de fin de journee echoue.", "Forced end of day failed.", false)      \
    X(R1060, "1060", "Forcage de fin de journee impossible.", "Forced end of day not possible.",   \
      false)                                                                                       \
    X(R1061, "1061", "Telecollecte manuelle echouee ou non permise.",                              \
      "Manual upload failed or not allowed.", false)                                               \
    X(R1062, "1062", "Echec d'ouverture de session : Session en cours non fermee.",                \
      "Session could not be opened: the current session is not closed.", false)                    \
    X(R1063, "1063", "Echec connexion : Connexion deja etablie.",                                  \
      "Connection failed: already connected.", false)                                              \
    X(R1064, "1064", "Télécollecte manuelle échouée: Aucune session disponible",                   \
      "Manual upload failed: no session available", false)                                         \
    X(R1065, "1065", "Télécollecte manuelle échouée: Numéro Session fournie incorrect.",           \
      "Manual upload failed: incorrect session number supplied.", false)                           \
    X(R1066, "1066", "Opération impossible : aucune session disponible.",                          \
      "Operation not possible: no session available.", false)                                      \
    X(R1067, "1067", "Opération impossible : Numéro Session fournie incorrect.",                   \
      "Operation not possible: incorrect session number supplied.", false)                         \
    X(R1068, "1068", "Echec d'exécution d'opération.", "The operation failed.", true)              \
    X(R1069, "1069", "Fermeture de session impossible : Numéro Session fournie incorrect",         \
      "Session could not be closed: incorrect session number supplied", false)                     \
    X(R106A, "106A", "Transaction de paiement impossible : Numéro Session fournie incorrect.",     \
      "Payment not possible: incorrect session number supplied.", false)                           \
    X(R106B, "106B", "Opération échouée : Timeout", "Operation failed: time-out", true)            \
    X(R106C, "106C", "Opération impossible : TPE occupé", "Operation not possible: terminal busy", \
      true)                                                                                        \
    X(R106D, "106D", nullptr, nullptr, false)                                                      \
    X(R106E, "106E", nullptr, nullptr, false)                                                      \
    X(R1100, "1100", "Datacontainer vide.", "Empty data container.", true)

#endif
