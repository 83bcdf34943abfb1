// The status page and the client module, built into the program from tools/bridge/page/ and
// examples/web/, so that the bridge serves them with no file of its own and no external asset.
#ifndef VESKA_TOOLS_BRIDGE_PAGEASSETS_H
#define VESKA_TOOLS_BRIDGE_PAGEASSETS_H

namespace bridge {

extern const char* const kStatusHtml;
extern const char* const kStatusJs;
extern const char* const kStatusCss;
extern const char* const kClientJs;

}  // namespace bridge

#endif
