#ifndef VLMLAYOUTSCENEPAINTSCOPE_H
#define VLMLAYOUTSCENEPAINTSCOPE_H

class QPainter;

/**
 * Marks a painter as one that the layout scene saves and restores around every item it paints,
 * for as long as the scope lives (the scene's render() does so for each item).
 *
 * Layout items painting on that painter change it in place and put back what they changed,
 * instead of saving and restoring it themselves: a PDF writer turns every save, restore and
 * changed state into a graphics state of its own, which multiplies the size and the cost of a
 * page of many small items. Scopes nest; a scope made with a null painter lifts the mark, as an
 * item does while its own draw() runs, so that items painted from inside it protect themselves.
 * Internal to the library, not bound.
 */
class VlmLayoutScenePaintScope
{
  public:
    explicit VlmLayoutScenePaintScope( const QPainter *painter )
      : mPrevious( sPainter )
    {
      sPainter = painter;
    }
    ~VlmLayoutScenePaintScope() { sPainter = mPrevious; }
    VlmLayoutScenePaintScope( const VlmLayoutScenePaintScope & ) = delete;
    VlmLayoutScenePaintScope &operator=( const VlmLayoutScenePaintScope & ) = delete;

    //! Returns TRUE when \a painter is saved and restored by the scene around each item.
    static bool sceneKeepsState( const QPainter *painter ) { return painter && painter == sPainter; }

  private:
    const QPainter *mPrevious = nullptr;
    static inline thread_local const QPainter *sPainter = nullptr;
};

#endif // VLMLAYOUTSCENEPAINTSCOPE_H
