#include "tools/trace/HtmlWriter.h"
namespace trace {
void WriteHtml(std::ostream&, const Day&, const std::vector<const Operation*>&) {}
}
