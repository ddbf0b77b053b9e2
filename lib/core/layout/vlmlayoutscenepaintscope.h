#ifndef VLMLAYOUTSCENEPAINTSCOPE_H
#define VLMLAYOUTSCENEPAINTSCOPE_H

#include <memory>

class QPainter;
class VlmExpressionContext;
class VlmLayout;

/**
 * Marks a painter as one that the layout scene saves and restores around every item it paints,
 * for as long as the scope lives (the scene's render() does so for each item).
 *
 * Layout items painting on that painter change it in place and put back what they changed,
 * instead of saving and restoring it themselves: a PDF writer turns every save, restore and
 * changed state into a graphics state of its own, which multiplies the size and the cost of a
 * page of many small items. For the same render the layout's own expression context (global,
 * project and layout scopes) is built once, when the first item asks for it, and each item's
 * context starts from a copy of it.
 *
 * Scopes nest; a scope made with a null painter lifts both, as an item does while its own draw()
 * runs, so that what draw() calls sees fresh contexts and items painted from inside it protect
 * the painter themselves. The mark belongs to the thread that made it. Internal to the library,
 * not bound.
 */
class VlmLayoutScenePaintScope
{
  public:
    VlmLayoutScenePaintScope( const QPainter *painter, const VlmLayout *layout = nullptr );
    ~VlmLayoutScenePaintScope();
    VlmLayoutScenePaintScope( const VlmLayoutScenePaintScope & ) = delete;
    VlmLayoutScenePaintScope &operator=( const VlmLayoutScenePaintScope & ) = delete;

    //! Returns TRUE when \a painter is saved and restored by the scene around each item.
    static bool sceneKeepsState( const QPainter *painter );

    /**
     * Returns the expression context of \a layout built once for the current render, or null
     * outside a render of that layout.
     */
    static const VlmExpressionContext *layoutContext( const VlmLayout *layout );

  private:
    const QPainter *mPainter = nullptr;
    const VlmLayout *mLayout = nullptr;
    std::unique_ptr<VlmExpressionContext> mContext;
    VlmLayoutScenePaintScope *mPrevious = nullptr;
};

#endif // VLMLAYOUTSCENEPAINTSCOPE_H
