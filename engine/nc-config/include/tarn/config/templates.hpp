#pragma once
// Built-in machines: eleven configuration templates (which axes exist, which
// are rotary, how the joint chain is built) and three size classes (how big
// and fast the linear axes are, with the matching motion models and
// non-cutting times). A template id names one configuration and optionally a
// class: "5axis-head-table+large"; without a class it means "general".
// Composing an id joins the configuration's machine file with the class's.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "tarn/config/machine_file.hpp"
#include "tarn/core/lang.hpp"
#include "tarn/machine/machine.hpp"

namespace tarn {

// One configuration of the catalogue.
struct Template {
    std::string_view id;
    LocalizedText name;
    LocalizedText suits;   // one-line description of the machines it fits
    LocalizedText rotary;  // rotary-axis label, the same in all languages; empty for "3axis"
    std::string_view text;  // the complete machine file
    std::uint32_t axes = 0;  // number of axes in the file
};

// One size class: a complete three-axis machine file of that class.
struct SizeClass {
    std::string_view id;
    LocalizedText name;
    LocalizedText note;  // rapid-traverse range shown beside the name
    std::string_view text;
};

// The catalogue in listing order ("3axis" first) and the classes in listing
// order (compact, general, large). Static data; the spans never dangle.
std::span<const Template> templates();
std::span<const SizeClass> size_classes();

// The two halves of a template id. Both views point either into the id that
// was split or into static text, so they live as long as the id does.
struct TemplateIdParts {
    std::string_view kind;
    std::string_view size_class;
};

// Splits at the first "+"; old preset names (3axis-vmc-compact,
// 3axis-vmc-general, 3axis-vmc-large, 5axis-trunnion) are read as their
// current ids. The class is "general" when neither the id nor the old name
// gives one.
TemplateIdParts split_template_id(std::string_view id);

// The template of the id's kind (case-sensitive); the class part is ignored.
const Template* find_template(std::string_view id);

// The class with exactly this id, or nothing.
const SizeClass* find_size_class(std::string_view class_id);

// The machine-file text of the configuration with the class's linear axes,
// motion models, non-cutting times and rapid in-position time, under a
// ten-line header. Errors (path = the id as passed): unknown kind, unknown
// class. Line ends are single line feeds.
ConfigResult<std::string> compose_template_text(std::string_view id);
// The same text with the machine named from the catalogue in `lang`
// ("<kind> · <class>"); the comments stay as they are.
ConfigResult<std::string> compose_template_text(std::string_view id, Lang lang);

// The composed text read into a Machine, named "<kind zh> · <class zh>"
// (also for ids without a class). A text that fails to read is returned as
// the reader's error, unchanged.
ConfigResult<Machine> compose_template(std::string_view id);

// As compose_template, but named from the catalogue in `lang`: the kind's
// name, followed by " · " and the class's name only when the id names a class
// (after "+", or through an old preset name that implies one).
ConfigResult<Machine> template_machine(std::string_view id, Lang lang);

}  // namespace tarn
