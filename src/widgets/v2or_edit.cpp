/*
 * Each text operation is forwarded to the GTK half. The element draws nothing itself; each paint
 * only moves the widgets over the place the layout gives. Enter and Ctrl+Alt become control events
 * reported like the mouse events.
 */
#include "widgets/v2or_edit.h"

#include "widgets/v2or_control_event.h"

V2OREdit::V2OREdit(V2ORInstanceGlobalData* data, void* module, GtkWidget* parent, int width, int height, int style,
                   int fontSize, int id, int paddingLeft, int paddingRight, int paddingTop, int paddingBottom,
                   IG2UIControlCommandTarget* target, bool flag, V2OREditPrivate* impl)
    : V2ORControl(data, Leaf, width, height, paddingLeft, paddingRight, paddingTop, paddingBottom,
                  static_cast<unsigned>(id), target, nullptr, impl ? impl : new V2OREditPrivate),
      m_bFlag(flag)
{
    // Made after the base exists, so the half is in place; the widgets stay hidden until
    // SetEnableDrawing(true).
    getImpl()->createWindow(module, parent, width, height, style, fontSize, flag);
}

V2OREditPrivate* V2OREdit::getImpl()
{
    // The half handed to the base is always a V2OREditPrivate, either the given one or a new one,
    // so the cast holds.
    return static_cast<V2OREditPrivate*>(m_pImpl);
}

void V2OREdit::SetText(const wchar_t* text)
{
    getImpl()->SetText(text);
}

void V2OREdit::AppendText(const wchar_t* text)
{
    getImpl()->AppendText(text);
}

void V2OREdit::KeepLastLines(int lines)
{
    getImpl()->KeepLastLines(lines);
}

std::wstring V2OREdit::GetText()
{
    return getImpl()->GetText();
}

void V2OREdit::ScrollDown()
{
    getImpl()->ScrollDown();
}

void V2OREdit::SetEnableDrawing(bool enable)
{
    // The base stores the flag first; the widgets then follow it.
    V2ORControl::SetEnableDrawing(enable);
    getImpl()->ShowWidgets(enable);
}

void V2OREdit::DrawSelfBackground(V2ORDevice*, V2OR::Rect)
{
    // Runs on every paint, so the widgets follow layout changes.
    getImpl()->KeepInPlace(m_bFlag);
}

void V2OREdit::onEnter()
{
    Report(ControlEventEnterKey);
}

void V2OREdit::onCtrlAlt()
{
    Report(ControlEventCtrlAlt);
}
