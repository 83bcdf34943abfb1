// Result codes of the operations and the message that goes with each. The messages are UTF-8
// byte strings; two codes have none.
#ifndef VESKA_MESSAGE_RESULTCODES_H
#define VESKA_MESSAGE_RESULTCODES_H

namespace VeskaConsts {

class ResultIDs {
  public:
    virtual ~ResultIDs() = default;
    static constexpr const char* R0000 = "0000";
    static constexpr const char* R1050 = "1050";
    static constexpr const char* R1051 = "1051";
    static constexpr const char* R1052 = "1052";
    static constexpr const char* R1053 = "1053";
    static constexpr const char* R1054 = "1054";
    static constexpr const char* R1055 = "1055";
    static constexpr const char* R1056 = "1056";
    static constexpr const char* R1057 = "1057";
    static constexpr const char* R1058 = "1058";
    static constexpr const char* R1059 = "1059";
    static constexpr const char* R105A = "105A";
    static constexpr const char* R105B = "105B";
    static constexpr const char* R105C = "105C";
    static constexpr const char* R105D = "105D";
    static constexpr const char* R105E = "105E";
    static constexpr const char* R105F = "105F";
    static constexpr const char* R1060 = "1060";
    static constexpr const char* R1061 = "1061";
    static constexpr const char* R1062 = "1062";
    static constexpr const char* R1063 = "1063";
    static constexpr const char* R1064 = "1064";
    static constexpr const char* R1065 = "1065";
    static constexpr const char* R1066 = "1066";
    static constexpr const char* R1067 = "1067";
    static constexpr const char* R1068 = "1068";
    static constexpr const char* R1069 = "1069";
    static constexpr const char* R106A = "106A";
    static constexpr const char* R106B = "106B";
    static constexpr const char* R106C = "106C";
    static constexpr const char* R106D = "106D";
    static constexpr const char* R106E = "106E";
    static constexpr const char* R1100 = "1100";
};

class ResultMsgs {
  public:
    virtual ~ResultMsgs() = default;
    static constexpr const char* R0000 = "Processus bien execute.";
    static constexpr const char* R1050 = "Echec de connexion ECR - EFT.";
    static constexpr const char* R1051 =
        "Echec d'ouverture de session : Aucune connexion TPE - EFT existante.";
    static constexpr const char* R1052 =
        "Echec d'ouverture de session : Attribution de numero de session impossible.";
    static constexpr const char* R1053 = "Carte illisible ou invalide.";
    static constexpr const char* R1054 = "Code carte errone.";
    static constexpr const char* R1055 =
        "Transaction de paiement impossible : aucune session disponible.";
    static constexpr const char* R1056 =
        "Transaction de paiement impossible : Operation refusee par le prestataire.";
    static constexpr const char* R1057 =
        "Transaction de paiement impossible : Donnees fournies incorrectes(en cas de paiement "
        "manuel).";
    static constexpr const char* R1058 = "Abandon de l'operation impossible.";
    static constexpr const char* R1059 = "Transaction à annuler est introuvable.";
    static constexpr const char* R105A = "Annulation de transaction impossible.";
    static constexpr const char* R105B =
        "Fermeture de session impossible : Existence d'operations non acheves.";
    static constexpr const char* R105C =
        "Fermeture de session impossible : Aucune session disponible.";
    static constexpr const char* R105D = "Deconnexion impossible : Session deja ouverte.";
    static constexpr const char* R105E = "Forcage de fin de journee reussi.";
    static constexpr const char* R105F = "Forcage de fin de journee echoue.";
    static constexpr const char* R1060 = "Forcage de fin de journee impossible.";
    static constexpr const char* R1061 = "Telecollecte manuelle echouee ou non permise.";
    static constexpr const char* R1062 =
        "Echec d'ouverture de session : Session en cours non fermee.";
    static constexpr const char* R1063 = "Echec connexion : Connexion deja etablie.";
    static constexpr const char* R1064 = "Télécollecte manuelle échouée: Aucune session disponible";
    static constexpr const char* R1065 =
        "Télécollecte manuelle échouée: Numéro Session fournie incorrect.";
    static constexpr const char* R1066 = "Opération impossible : aucune session disponible.";
    static constexpr const char* R1067 = "Opération impossible : Numéro Session fournie incorrect.";
    static constexpr const char* R1068 = "Echec d'exécution d'opération.";
    static constexpr const char* R1069 =
        "Fermeture de session impossible : Numéro Session fournie incorrect";
    static constexpr const char* R106A =
        "Transaction de paiement impossible : Numéro Session fournie incorrect.";
    static constexpr const char* R106B = "Opération échouée : Timeout";
    static constexpr const char* R106C = "Opération impossible : TPE occupé";
    static constexpr const char* R1100 = "Datacontainer vide.";
};

// The message of a code, or nullptr for a code without one (unknown codes included).
const char* resultMessage(const char* code);

}  // namespace VeskaConsts

#endif
