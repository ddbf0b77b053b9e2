/*
 * Keeps the named styles of a layer, one of which is current. The current style lives in the layer
 * itself, so its map entry holds no data, and asking for it reads the layer. Switching saves the
 * layer's style under the old name, applies the new one and empties its entry. An override sits on
 * top of this: the layer's style is set aside, and until it is restored the current style can be
 * neither switched nor removed.
 */
#include "vlmmaplayerstylemanager.h"

#include "vlmmaplayer.h"

#include <QDomDocument>

VlmMapLayerStyleManager::VlmMapLayerStyleManager( VlmMapLayer *layer )
  : QObject( layer )
  , mLayer( layer )
{
  reset();
}

void VlmMapLayerStyleManager::reset()
{
  mStyles.clear();
  // The other methods count on the map having an entry for the current name, here the empty one.
  mStyles.insert( QString(), VlmMapLayerStyle() );
  mCurrentStyle = QString();
}

void VlmMapLayerStyleManager::readXml( const QDomElement &mgrElement )
{
  // A missing attribute gives the empty name. A current name that is not among the elements still
  // gets an entry below; of duplicate names the last one read stays.
  const QString current = mgrElement.attribute( QStringLiteral( "current" ) );
  QMap<QString, VlmMapLayerStyle> styles;
  for ( QDomElement e = mgrElement.firstChildElement( QStringLiteral( "map-layer-style" ) ); !e.isNull(); e = e.nextSiblingElement( QStringLiteral( "map-layer-style" ) ) )
  {
    VlmMapLayerStyle style;
    style.readXml( e );
    styles.insert( e.attribute( QStringLiteral( "name" ) ), style );
  }
  // the current style is the layer's own: its entry holds no data
  styles[current] = VlmMapLayerStyle();
  mStyles = styles;
  mCurrentStyle = current;
}

void VlmMapLayerStyleManager::writeXml( QDomElement &mgrElement ) const
{
  if ( mgrElement.isNull() )
    return;
  QDomDocument doc = mgrElement.ownerDocument();
  mgrElement.setAttribute( QStringLiteral( "current" ), mCurrentStyle );
  // the current style is written with the layer's own style, not here
  for ( auto it = mStyles.constBegin(); it != mStyles.constEnd(); ++it )
  {
    QDomElement e = doc.createElement( QStringLiteral( "map-layer-style" ) );
    e.setAttribute( QStringLiteral( "name" ), it.key() );
    // An entry without data adds no child, so the current style leaves an element with just its
    // name.
    it.value().writeXml( e );
    mgrElement.appendChild( e );
  }
}

QMap<QString, VlmMapLayerStyle> VlmMapLayerStyleManager::mapLayerStyles() const
{
  QMap<QString, VlmMapLayerStyle> styles = mStyles;
  // Filled in on the copy only; the entry in mStyles stays empty.
  styles[mCurrentStyle] = style( mCurrentStyle );
  return styles;
}

VlmMapLayerStyle VlmMapLayerStyleManager::style( const QString &name ) const
{
  if ( name == mCurrentStyle )
  {
    // while an override is in force the layer's own style is the one kept aside
    if ( mOverriddenOriginalStyle )
      return *mOverriddenOriginalStyle;
    VlmMapLayerStyle current;
    current.readFromLayer( mLayer );
    return current;
  }
  return mStyles.value( name );
}

bool VlmMapLayerStyleManager::addStyle( const QString &name, const VlmMapLayerStyle &style )
{
  // a slot of the signals may remove the layer, which owns this manager
  const VlmMapLayerInUse inUse( mLayer.data() );
  if ( mStyles.contains( name ) || !style.isValid() )
    return false;
  mStyles.insert( name, style );
  emit styleAdded( name );
  return true;
}

bool VlmMapLayerStyleManager::addStyleFromLayer( const QString &name )
{
  VlmMapLayerStyle current;
  current.readFromLayer( mLayer );
  return addStyle( name, current );
}

bool VlmMapLayerStyleManager::removeStyle( const QString &name )
{
  // a slot of the signals may remove the layer, which owns this manager
  const VlmMapLayerInUse inUse( mLayer.data() );
  if ( !mStyles.contains( name ) || mStyles.count() == 1 )
    return false;
  if ( name == mCurrentStyle )
  {
    // another style becomes current first
    QString other;
    for ( auto it = mStyles.constBegin(); it != mStyles.constEnd(); ++it )
    {
      if ( it.key() != name )
      {
        other = it.key();
        break;
      }
    }
    // Saves the layer's style under the name that is dropped below, and fails while an override is
    // in force. With a, b and c stored and b current, a becomes current.
    if ( !setCurrentStyle( other ) )
      return false;
  }
  mStyles.remove( name );
  emit styleRemoved( name );
  return true;
}

bool VlmMapLayerStyleManager::renameStyle( const QString &name, const QString &newName )
{
  // a slot of the signals may remove the layer, which owns this manager
  const VlmMapLayerInUse inUse( mLayer.data() );
  // Renaming a style to its own name fails too, as that name is taken.
  if ( !mStyles.contains( name ) || mStyles.contains( newName ) )
    return false;
  mStyles.insert( newName, mStyles.take( name ) );
  const bool wasCurrent = name == mCurrentStyle;
  if ( wasCurrent )
    mCurrentStyle = newName;
  emit styleRenamed( name, newName );
  if ( wasCurrent )
    emit currentStyleChanged( newName );
  return true;
}

bool VlmMapLayerStyleManager::setCurrentStyle( const QString &name )
{
  // a slot of the signals may remove the layer, which owns this manager
  const VlmMapLayerInUse inUse( mLayer.data() );
  if ( !mStyles.contains( name ) || mOverriddenOriginalStyle )
    return false;
  if ( name == mCurrentStyle )
    return true;
  if ( !mLayer )
    return false;

  // Read before the new style replaces it in the layer. Going from a to b, a ends up with this
  // text and b empty.
  VlmMapLayerStyle present;
  present.readFromLayer( mLayer );
  const VlmMapLayerStyle next = mStyles.value( name );
  // Applied before the map changes, so that a failure leaves the entries and the current name as
  // they were. An entry without data is not applied: the layer keeps its look.
  if ( next.isValid() && !next.writeToLayer( mLayer ) )
    return false;

  mStyles[mCurrentStyle] = present;
  mStyles[name].clear();
  mCurrentStyle = name;
  emit currentStyleChanged( name );
  mLayer->triggerRepaint();
  return true;
}

bool VlmMapLayerStyleManager::setOverrideStyle( const QString &styleDef )
{
  if ( mOverriddenOriginalStyle || !mLayer )
    return false;

  VlmMapLayerStyle original;
  original.readFromLayer( mLayer );

  // A stored name wins over XML text. Naming the current style leaves the layer unchanged but
  // still starts an override, which has to be restored like the others.
  if ( mStyles.contains( styleDef ) )
  {
    if ( styleDef != mCurrentStyle )
    {
      const VlmMapLayerStyle stored = mStyles.value( styleDef );
      if ( stored.isValid() && !stored.writeToLayer( mLayer ) )
        return false;
    }
  }
  else
  {
    const VlmMapLayerStyle given( styleDef );
    if ( !given.writeToLayer( mLayer ) )
      return false;
  }

  mOverriddenOriginalStyle = new VlmMapLayerStyle( original );
  mLayer->triggerRepaint();
  return true;
}

bool VlmMapLayerStyleManager::restoreOverrideStyle()
{
  if ( !mOverriddenOriginalStyle )
    return false;
  VlmMapLayerStyle *original = mOverriddenOriginalStyle;
  // Cleared before the style is applied, so that a nested call finds no override and cannot delete
  // it a second time.
  mOverriddenOriginalStyle = nullptr;
  if ( mLayer )
  {
    original->writeToLayer( mLayer );
    mLayer->triggerRepaint();
  }
  delete original;
  return true;
}
