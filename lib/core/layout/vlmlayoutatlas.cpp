#include "vlmlayoutatlas.h"
#include "vlmlayout.h"

VlmLayoutAtlas::VlmLayoutAtlas( VlmLayout *layout )
  : QObject( layout )
  , mLayout( layout )
{
}
