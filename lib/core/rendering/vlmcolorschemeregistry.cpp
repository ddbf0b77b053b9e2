/*
 * Keeps a list of colour schemes that copies of a registry share, and hands out colours for new
 * styles. Adding a scheme or copying a registry raises a global count for each scheme concerned;
 * removal, assignment and destruction lower it, and the scheme is deleted when its count runs out.
 * Style colours come from a snapshot taken by setRandomStyleColorScheme(), so later edits to the
 * scheme have no effect until it is set again. Schemes have to be added before initStyleScheme()
 * can choose among them.
 */
#include "vlmcolorschemeregistry.h"

#include "vlmapplication.h"
#include "vlmsettings.h"

#include <QDir>
#include <QHash>
#include <QMutex>
#include <QRandomGenerator>

namespace
{
  // How many registries hold each scheme: copies of a registry share its schemes, and a
  // scheme is deleted only when the last holder lets it go.
  QMutex sRefMutex;
  // Created on first use, so it is ready even for a registry built during static initialisation.
  // Callers hold sRefMutex while they use the result.
  QHash<VlmColorScheme *, int> &refCounts()
  {
    static QHash<VlmColorScheme *, int> counts;
    return counts;
  }

  void retain( VlmColorScheme *scheme )
  {
    QMutexLocker locker( &sRefMutex );
    ++refCounts()[scheme];
  }

  // A scheme without a count is left alone.
  void release( VlmColorScheme *scheme )
  {
    bool last = false;
    {
      QMutexLocker locker( &sRefMutex );
      auto it = refCounts().find( scheme );
      if ( it == refCounts().end() )
        return;
      if ( --it.value() <= 0 )
      {
        refCounts().erase( it );
        last = true;
      }
    }
    // Deletion waits until the mutex is unlocked: sRefMutex is not recursive, so a destructor that
    // led back to retain() or release() would hang.
    if ( last )
      delete scheme;
  }

  // Shared by all registries; it guards the colour snapshot and the position in it.
  QMutex sRandomMutex;
}

VlmColorSchemeRegistry::VlmColorSchemeRegistry( const VlmColorSchemeRegistry &other )
  : mColorSchemeList( other.mColorSchemeList )
  , mRandomStyleColorScheme( other.mRandomStyleColorScheme )
  , mRandomStyleColors( other.mRandomStyleColors )
  , mNextRandomStyleColorIndex( other.mNextRandomStyleColorIndex )
  , mNextRandomStyleColorDirection( other.mNextRandomStyleColorDirection )
{
  for ( VlmColorScheme *s : qAsConst( mColorSchemeList ) )
    retain( s );
}

VlmColorSchemeRegistry &VlmColorSchemeRegistry::operator=( const VlmColorSchemeRegistry &other )
{
  if ( this == &other )
    return *this;
  // Retaining comes before releasing, so a scheme held by both registries goes from 2 to 3 and
  // back to 2, without nearing zero.
  for ( VlmColorScheme *s : qAsConst( other.mColorSchemeList ) )
    retain( s );
  releaseAll();
  mColorSchemeList = other.mColorSchemeList;
  mRandomStyleColorScheme = other.mRandomStyleColorScheme;
  mRandomStyleColors = other.mRandomStyleColors;
  mNextRandomStyleColorIndex = other.mNextRandomStyleColorIndex;
  mNextRandomStyleColorDirection = other.mNextRandomStyleColorDirection;
  return *this;
}

VlmColorSchemeRegistry::~VlmColorSchemeRegistry()
{
  releaseAll();
}

// The members are cleared before any scheme is deleted, so the registry does not point to dead
// schemes meanwhile. The snapshot is left, as assignment overwrites it and destruction discards
// it.
void VlmColorSchemeRegistry::releaseAll()
{
  const QList<VlmColorScheme *> list = mColorSchemeList;
  mColorSchemeList.clear();
  mRandomStyleColorScheme = nullptr;
  for ( VlmColorScheme *s : list )
    release( s );
}

// Unlike the copy constructor this clones the schemes, so the two registries share none. The
// chosen style scheme is not carried over.
void VlmColorSchemeRegistry::populateFromInstance()
{
  VlmColorSchemeRegistry *instance = VlmApplication::colorSchemeRegistry();
  if ( !instance || instance == this )
    return;
  const QList<VlmColorScheme *> list = instance->schemes();
  for ( VlmColorScheme *s : list )
  {
    if ( VlmColorScheme *copy = s->clone() )
      addColorScheme( copy );
  }
}

void VlmColorSchemeRegistry::addDefaultSchemes()
{
  addColorScheme( new VlmRecentColorScheme() );
  addColorScheme( new VlmCustomColorScheme() );
  addColorScheme( new VlmProjectColorScheme() );
  addUserSchemes();
}

void VlmColorSchemeRegistry::initStyleScheme()
{
  const VlmSettings settings;
  const QString name = settings.value( QStringLiteral( "colors/styleColorScheme" ) ).toString();
  VlmColorScheme *chosen = nullptr;
  for ( VlmColorScheme *s : qAsConst( mColorSchemeList ) )
  {
    if ( !name.isEmpty() && s->schemeName() == name )
    {
      chosen = s;
      break;
    }
  }
  // Just an empty setting falls back to the standard colours, found by type because their name is
  // translated. A stored name that matches no scheme leaves chosen null, which means random
  // colours.
  if ( !chosen && name.isEmpty() )
  {
    // the standard colours unless the user chose otherwise
    for ( VlmColorScheme *s : qAsConst( mColorSchemeList ) )
    {
      if ( dynamic_cast<VlmCustomColorScheme *>( s ) )
      {
        chosen = s;
        break;
      }
    }
  }
  setRandomStyleColorScheme( chosen );
}

// Duplicates are recognised by pointer, so a second call lists each palette again as a new scheme.
void VlmColorSchemeRegistry::addUserSchemes()
{
  const QDir dir( VlmUserColorScheme::palettesFolder() );
  if ( !dir.exists() )
    return;
  const QStringList files = dir.entryList( QStringList() << QStringLiteral( "*.gpl" ), QDir::Files | QDir::Readable, QDir::Name );
  for ( const QString &file : files )
    addColorScheme( new VlmUserColorScheme( file ) );
}

void VlmColorSchemeRegistry::addColorScheme( VlmColorScheme *scheme )
{
  // a scheme is listed once: adding it again changes nothing
  if ( !scheme || mColorSchemeList.contains( scheme ) )
    return;
  retain( scheme );
  mColorSchemeList.append( scheme );
}

bool VlmColorSchemeRegistry::removeColorScheme( VlmColorScheme *scheme )
{
  if ( !scheme )
    return false;
  const int n = mColorSchemeList.removeAll( scheme );
  if ( n == 0 )
    return false;
  // Dropping the snapshot too makes fetchRandomStyleColor() return random colours until another
  // scheme is set.
  if ( mRandomStyleColorScheme == scheme )
  {
    mRandomStyleColorScheme = nullptr;
    QMutexLocker locker( &sRandomMutex );
    mRandomStyleColors.clear();
  }
  for ( int i = 0; i < n; ++i )
    release( scheme );
  return true;
}

QList<VlmColorScheme *> VlmColorSchemeRegistry::schemes() const
{
  return mColorSchemeList;
}

QList<VlmColorScheme *> VlmColorSchemeRegistry::schemes( VlmColorScheme::SchemeFlag flag ) const
{
  QList<VlmColorScheme *> list;
  for ( VlmColorScheme *s : mColorSchemeList )
  {
    // testFlag() wants every bit of the flag, so ShowInAllContexts leaves out a scheme shown in
    // the dialog alone.
    if ( s->flags().testFlag( flag ) )
      list << s;
  }
  return list;
}

// This takes no count of its own on the scheme; the entry in the list is what keeps it alive. The
// colours are fetched before locking, so other threads do not wait on file or settings access.
void VlmColorSchemeRegistry::setRandomStyleColorScheme( VlmColorScheme *scheme )
{
  mRandomStyleColorScheme = scheme;
  VlmNamedColorList colors;
  if ( scheme )
    colors = scheme->fetchColors();
  QMutexLocker locker( &sRandomMutex );
  mRandomStyleColors = colors;
  mNextRandomStyleColorIndex = colors.isEmpty() ? 0 : QRandomGenerator::global()->bounded( colors.size() );
  mNextRandomStyleColorDirection = 1;
}

VlmColorScheme *VlmColorSchemeRegistry::randomStyleColorScheme()
{
  return mRandomStyleColorScheme;
}

QColor VlmColorSchemeRegistry::fetchRandomStyleColor() const
{
  QMutexLocker locker( &sRandomMutex );
  if ( mRandomStyleColors.isEmpty() )
  {
    // Saturation runs from 64 to 255 and value from 128 to 255, which keeps out greys and dark
    // colours.
    return QColor::fromHsv( QRandomGenerator::global()->bounded( 360 ),
                            64 + QRandomGenerator::global()->bounded( 192 ),
                            128 + QRandomGenerator::global()->bounded( 128 ) );
  }
  // walks the snapshot back and forth, so that consecutive styles get neighbouring colours
  const int count = mRandomStyleColors.size();
  if ( mNextRandomStyleColorIndex < 0 || mNextRandomStyleColorIndex >= count )
    mNextRandomStyleColorIndex = 0;
  const QColor color = mRandomStyleColors.at( mNextRandomStyleColorIndex ).first;
  if ( count > 1 )
  {
    // At either end the direction flips and the step is taken again, so end colours are not
    // repeated: three colours starting at index 1 give 1, 2, 1, 0, 1, 2. A single colour has no
    // neighbour to step to, hence the count test.
    int next = mNextRandomStyleColorIndex + mNextRandomStyleColorDirection;
    if ( next < 0 || next >= count )
    {
      mNextRandomStyleColorDirection = -mNextRandomStyleColorDirection;
      next = mNextRandomStyleColorIndex + mNextRandomStyleColorDirection;
    }
    mNextRandomStyleColorIndex = next;
  }
  return color;
}
