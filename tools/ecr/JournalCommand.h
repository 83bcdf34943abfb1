// `veska-ecr journal`: the transaction journal of the working directory, for the shop's
// accountant and for whoever must settle a payment left in doubt.
#ifndef VESKA_TOOLS_ECR_JOURNALCOMMAND_H
#define VESKA_TOOLS_ECR_JOURNALCOMMAND_H

namespace CLI {
class App;
}

// Registers "journal" with its subcommands show, resolve and export.
void AddJournalCommand(CLI::App& app);

#endif
