/*
 * Shows the instructions of the exercise on screen. A memo keyed on the current lesson and course
 * ids reads both manifests' instruction assets from the engine, joins the course text before the
 * lesson text and converts the Markdown to HTML. The opener button appears only when that HTML is
 * not empty. It sets a local signal and moves the focus into the modal, whose Close button clears
 * the signal and sends the focus back to the opener.
 */
#include "ludora/components/instructions.hpp"

#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include "ludora/components/classes.hpp"
#include "ludora/context.hpp"
#include "ludora/utils.hpp"
#include "ui/hooks.hpp"
#include "ui/runtime.hpp"

namespace ludora::components::instructions {

std::string instructions_text(const vantu::data::BasicAsset& asset) {
  // The visit covers every alternative of the variant: the two inlined kinds give their content,
  // and any other kind gives an empty string.
  return std::visit(
      [](const auto& a) -> std::string {
        using A = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<A, vantu::data::InlinedAsset>) {
          return a.content;
        } else if constexpr (std::is_same_v<A, vantu::data::InlinedUniqueAsset>) {
          return a.content.to_string();
        } else {
          return {};
        }
      },
      asset);
}

namespace {

template <class Manifest>
std::string text_of(const std::optional<Manifest>& manifest) {
  // Gives the empty text when there is no manifest or it lists no instructions, so those two cases
  // look the same to the caller.
  if (!manifest || !manifest->instructions) return {};
  return instructions_text(*manifest->instructions);
}

}  // namespace

ui::Element Instructions() {
  using namespace ui::html;
  const auto& ctx = ui::use_context<context::AppContext>();
  auto show_instructions = ui::use_signal(false);
  // The manifests come with the library, and no write through the engine changes them: the
  // text follows the open engine and the units on screen, not `engine_writes` nor the marks.
  auto units = ui::use_memo([ctx] {
    // Only the pair of ids is handed to the next memo, which reads nothing else of current.
    const auto& current = ctx.current();
    return std::pair{current.lesson_id, current.course_id};
  });
  auto instructions_html = ui::use_memo([ctx, units] {
    const auto& engine = ctx.engine();
    const auto& [lesson_id, course_id] = units();
    std::string lesson;
    std::string course;
    // Without an engine both parts stay empty strings before the join.
    if (engine) {
      // One shared hold per query.
      lesson = text_of(engine->read()->get_lesson_manifest(lesson_id));
      course = text_of(engine->read()->get_course_manifest(course_id));
    }
    return utils::markdown_to_html(utils::join_instructions(course, lesson));
  });

  const std::string& html = instructions_html();
  ui::Element opener =
      html.empty()
          ? ui::empty()
          : fragment(div({.cls = kBasis6}),
                     div({.cls = "flex flex-row items-left"},
                         button({.cls = "mx-4 p-2 bg-amber-600 hover:bg-amber-900 "
                                        "text-amber-50 shadow-md/30",
                                 .id = kOpenerId,
                                 .onclick =
                                     [show_instructions] {
                                       // The focus call names the modal by kModalId, an element
                                       // that exists only while show_instructions is true.
                                       show_instructions.set(true);
                                       ui::focus(kModalId);
                                     }},
                                text("Open Instructions"))));
  // Built only while the signal is true; it shows the same html string that the opener tested for
  // emptiness.
  ui::Element modal = when(show_instructions(), [&] {
    // A dialog (aria-modal) of the core's: the page makes all around it inert.
    return div(
        {.cls = "fixed inset-0 bg-amber-50 opacity-100 flex justify-center items-center "
                "outline-none",
         .id = kModalId,
         .attrs = {{"role", "dialog"},
                   {"aria-modal", "true"},
                   {"aria-labelledby", "instructions-heading"},
                   {"tabindex", "-1"}}},
        div({.cls = "flex flex-col p-6 shadow-md/30 min-h-[60lvh] max-h-[90lvh] min-w-[70lvw] "
                    "max-w-[90lvw] bg-amber-100"},
            h2({.cls = "text-2xl font-bold mb-4", .id = "instructions-heading"},
               text("Instructions")),
            div({.cls = "prose prose-base mb-6 p-4 min-w-full text-justify overflow-y-auto",
                 .dangerous_inner_html = html}),
            div({.cls = kGrow}),
            div({.cls = "flex justify-end"},
                button({.cls = "p-2 bg-gray-300 hover:bg-gray-400 shadow-md/30",
                        .onclick =
                            [show_instructions] {
                              // Clearing the signal removes the modal, and the focus goes back to
                              // the opener so the keyboard is not left on a removed element.
                              show_instructions.set(false);
                              ui::focus(kOpenerId);
                            }},
                       text("Close")))));
  });
  // Both parts are always returned; either one may render nothing.
  return fragment(std::move(opener), std::move(modal));
}

}  // namespace ludora::components::instructions
