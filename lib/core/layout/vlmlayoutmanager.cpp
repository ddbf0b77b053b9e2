/*
 * Keeps the master layouts of a project in a list, owns them and reports changes through signals.
 * Layouts enter through addLayout(), also when they are read from XML or duplicated, so the check
 * for unique names holds for all three ways. They leave through removeLayout(), or through
 * layoutDestroyed() when other code deletes them. mNames shadows the names so that a removal can
 * still be announced when the layout can't be asked. Where layouts can't be built, their XML waits
 * in mUnbuilt and is written back by writeXml().
 */
#include "vlmlayoutmanager.h"
#include "vlmidlequeue.h"
#include "vlmprintlayout.h"
#include "vlmproject.h"
#include "vlmreadwritecontext.h"
#include "vlmreport.h"

VlmLayoutManager::VlmLayoutManager( VlmProject *project )
  : QObject( project )
  , mProject( project )
{
}

// The removals run here in the destructor body, while the lists and signals they use still exist.
VlmLayoutManager::~VlmLayoutManager()
{
  clear();
}

void VlmLayoutManager::connectRename( VlmMasterLayoutInterface *layout )
{
  // The interface is not a QObject by type, so signals and destruction can be followed only for
  // layouts that also derive from QObject.
  QObject *object = dynamic_cast<QObject *>( layout );
  if ( !object )
    return;
  auto renamed = [this, layout]( const QString & name )
  {
    mNames.insert( layout, name );
    emit layoutRenamed( layout, name );
  };
  if ( VlmPrintLayout *print = dynamic_cast<VlmPrintLayout *>( layout ) )
    connect( print, &VlmPrintLayout::nameChanged, this, renamed );
  if ( VlmReport *report = dynamic_cast<VlmReport *>( layout ) )
    connect( report, &VlmReport::nameChanged, this, renamed );
  // A layout deleted elsewhere (deleteLater(), a deleted Python object) leaves the manager:
  // only the pointer is used, the layout is half destroyed when this runs.
  connect( object, &QObject::destroyed, this, [this, layout]
  {
    layoutDestroyed( layout );
  }, Qt::DirectConnection );
}

void VlmLayoutManager::layoutDestroyed( VlmMasterLayoutInterface *layout )
{
  // A layout that is no longer stored was already announced by removeLayout(), so its later
  // destruction causes no second round of signals.
  if ( !mLayouts.contains( layout ) )
    return;
  mRemoving.removeAll( layout );
  const QString name = mNames.value( layout );
  emit layoutAboutToBeRemoved( name );
  mLayouts.removeAll( layout );
  mNames.remove( layout );
  emit layoutRemoved( name );
  if ( mProject )
    mProject->setDirty( true );
}

bool VlmLayoutManager::isDeletionPending( const VlmMasterLayoutInterface *layout )
{
  // Print layouts answer for themselves, while other layouts are looked up in the idle queue.
  // addLayout() and removeLayout() split them in the same way.
  if ( const VlmPrintLayout *print = dynamic_cast<const VlmPrintLayout *>( layout ) )
    return print->isDeletionPending();
  return VlmIdleQueue::isDeletionPending( dynamic_cast<const QObject *>( layout ) );
}

bool VlmLayoutManager::addLayout( VlmMasterLayoutInterface *layout )
{
  if ( !layout || mLayouts.contains( layout ) )
    return false;
  const QString name = layout->name();
  // Names are unique across print layouts and reports. A refusal comes before the first signal and
  // leaves the layout with the caller.
  for ( const VlmMasterLayoutInterface *existing : qAsConst( mLayouts ) )
  {
    if ( existing->name() == name )
      return false;
  }
  emit layoutAboutToBeAdded( name );
  // a layout removed while a call was running is kept: its waiting deletion is given up
  if ( VlmPrintLayout *print = dynamic_cast<VlmPrintLayout *>( layout ) )
    print->cancelPendingDeletion();
  else if ( QObject *object = dynamic_cast<QObject *>( layout ) )
    VlmIdleQueue::keep( object );
  mLayouts << layout;
  mNames.insert( layout, name );
  connectRename( layout );
  emit layoutAdded( name );
  if ( mProject )
    mProject->setDirty( true );
  return true;
}

bool VlmLayoutManager::removeLayout( VlmMasterLayoutInterface *layout )
{
  // a slot of the removal signals that removes the layout again (or clears the manager)
  // leaves it to the removal that runs
  if ( !layout || !mLayouts.contains( layout ) || mRemoving.contains( layout ) )
    return false;
  const QString name = mNames.value( layout, layout->name() );
  mRemoving << layout;
  // the slots may delete the layout themselves (it then leaves through layoutDestroyed())
  QObject *object = dynamic_cast<QObject *>( layout );
  const QPointer<QObject> guard( object );
  // The layout is still stored during this signal, so slots can find it by name.
  emit layoutAboutToBeRemoved( name );
  mRemoving.removeAll( layout );
  // The layout was deleted by a slot, and layoutDestroyed() has then updated the lists and emitted
  // layoutRemoved(). Going on would use a dangling pointer.
  if ( object && !guard )
    return true;
  mLayouts.removeAll( layout );
  mNames.remove( layout );
  // The deletion may still be waiting. Without this, a rename in the meantime would put the layout
  // back into mNames, and adding it again would connect it twice.
  if ( object )
    disconnect( object, nullptr, this, nullptr );
  // a layout removed while a call is running below (a slot of one of its signals) goes once
  // the outermost call returned
  if ( VlmPrintLayout *print = dynamic_cast<VlmPrintLayout *>( layout ) )
    print->deleteWhenIdle();
  else if ( object )
    VlmIdleQueue::deleteWhenIdle( object );
  else
    delete layout;
  emit layoutRemoved( name );
  if ( mProject )
    mProject->setDirty( true );
  return true;
}

void VlmLayoutManager::clear()
{
  // XML kept from an earlier read must go too, or writeXml() would mix it into the next contents.
  mUnbuilt.clear();
  // A copy is walked because each removal changes mLayouts.
  const QList<VlmMasterLayoutInterface *> layouts = mLayouts;
  for ( VlmMasterLayoutInterface *layout : layouts )
  {
    // a slot of an earlier removal may have removed (and deleted) this one already
    if ( mLayouts.contains( layout ) )
      removeLayout( layout );
  }
}

QList<VlmMasterLayoutInterface *> VlmLayoutManager::layouts() const
{
  return mLayouts;
}

QList<VlmPrintLayout *> VlmLayoutManager::printLayouts() const
{
  QList<VlmPrintLayout *> result;
  for ( VlmMasterLayoutInterface *layout : mLayouts )
  {
    if ( layout->layoutType() == VlmMasterLayoutInterface::PrintLayout )
      if ( VlmPrintLayout *print = dynamic_cast<VlmPrintLayout *>( layout ) )
        result << print;
  }
  return result;
}

VlmMasterLayoutInterface *VlmLayoutManager::layoutByName( const QString &name ) const
{
  for ( VlmMasterLayoutInterface *layout : mLayouts )
  {
    if ( layout->name() == name )
      return layout;
  }
  return nullptr;
}

QDomElement VlmLayoutManager::writeXml( QDomDocument &doc ) const
{
  QDomElement element = doc.createElement( QStringLiteral( "Layouts" ) );
  VlmReadWriteContext context;
  if ( mProject )
    context.setPathResolver( mProject->pathResolver() );
  for ( const VlmMasterLayoutInterface *layout : mLayouts )
  {
    QDomElement layoutElement = layout->writeLayoutXml( doc, context );
    if ( layoutElement.isNull() )
      continue;
    // createFromElement() needs this attribute to choose the class when the project is read again.
    layoutElement.setAttribute( QStringLiteral( "masterLayoutType" ), static_cast<int>( layout->layoutType() ) );
    element.appendChild( layoutElement );
  }
  // The kept elements are copied into the target document, so mUnbuilt stays whole and the state
  // can be written repeatedly. They still carry the attributes they were read with.
  for ( QDomElement kept = mUnbuilt.documentElement().firstChildElement(); !kept.isNull(); kept = kept.nextSiblingElement() )
    element.appendChild( doc.importNode( kept, true ) );
  return element;
}

// The type attribute and the tag name must agree, otherwise the result is null. A missing or
// non-numeric attribute counts as 0. The unique_ptr frees a layout whose XML can't be read, and
// the caller owns a returned one.
VlmMasterLayoutInterface *VlmLayoutManager::createFromElement( const QDomElement &element, const QDomDocument &doc, const VlmReadWriteContext &context )
{
  const int type = element.attribute( QStringLiteral( "masterLayoutType" ), QStringLiteral( "0" ) ).toInt();
  if ( type == VlmMasterLayoutInterface::Report && element.tagName() == QLatin1String( "Report" ) )
  {
    std::unique_ptr<VlmReport> report( new VlmReport( mProject ) );
    if ( !report->readLayoutXml( element, doc, context ) )
      return nullptr;
    return report.release();
  }
  if ( type != VlmMasterLayoutInterface::PrintLayout || element.tagName() != QLatin1String( "Layout" ) )
    return nullptr;
  std::unique_ptr<VlmPrintLayout> layout( new VlmPrintLayout( mProject ) );
  if ( !layout->readLayoutXml( element, doc, context ) )
    return nullptr;
  return layout.release();
}

bool VlmLayoutManager::readXml( const QDomElement &element, const QDomDocument &doc )
{
  // The old layouts go first, so an element without stored layouts still empties the manager.
  clear();
  QDomElement layoutsElement = element;
  if ( element.tagName() != QLatin1String( "Layouts" ) )
    layoutsElement = element.firstChildElement( QStringLiteral( "Layouts" ) );
  if ( layoutsElement.isNull() )
    return true; // nothing stored
  VlmReadWriteContext context;
  if ( mProject )
    context.setPathResolver( mProject->pathResolver() );
  if ( !VlmLayout::sceneAvailable() )
  {
    // Layouts are graphics scenes, which need the widgets application: keep their XML.
    QDomElement kept = mUnbuilt.createElement( QStringLiteral( "Layouts" ) );
    for ( QDomElement child = layoutsElement.firstChildElement(); !child.isNull(); child = child.nextSiblingElement() )
      kept.appendChild( mUnbuilt.importNode( child, true ) );
    mUnbuilt.appendChild( kept );
    // False as soon as one element was kept, because such layouts exist only as XML and layouts()
    // doesn't list them.
    return !kept.hasChildNodes();
  }
  // One bad element doesn't stop the rest: the others are still loaded and the result is false.
  bool ok = true;
  for ( QDomElement child = layoutsElement.firstChildElement(); !child.isNull(); child = child.nextSiblingElement() )
  {
    VlmMasterLayoutInterface *layout = createFromElement( child, doc, context );
    if ( !layout )
    {
      ok = false;
      continue;
    }
    // A second layout with the same name is refused here, for example. It still belongs to this
    // method, which has to delete it.
    if ( !addLayout( layout ) )
    {
      delete layout;
      ok = false;
    }
  }
  return ok;
}

VlmMasterLayoutInterface *VlmLayoutManager::duplicateLayout( const VlmMasterLayoutInterface *layout, const QString &newName )
{
  if ( !layout )
    return nullptr;
  std::unique_ptr<VlmMasterLayoutInterface> copy( layout->clone() );
  if ( !copy )
    return nullptr;
  // The name is set before the copy is added, because addLayout() checks it against the stored
  // ones, the original included.
  copy->setName( newName );
  VlmMasterLayoutInterface *result = copy.get();
  if ( !addLayout( result ) )
    return nullptr;
  // Ownership is given up only after the manager has taken the copy. When the name is refused, the
  // unique_ptr deletes it.
  copy.release();
  return result;
}

QString VlmLayoutManager::generateUniqueTitle( VlmMasterLayoutInterface::Type type ) const
{
  QStringList names;
  for ( const VlmMasterLayoutInterface *layout : mLayouts )
    names << layout->name();
  const QString base = type == VlmMasterLayoutInterface::Report ? tr( "Report" ) : tr( "Layout" );
  // Takes the lowest free number: with "Layout 1" and "Layout 3" stored, the result is "Layout 2".
  // The loop ends because the stored names are finite.
  for ( int i = 1;; ++i )
  {
    const QString candidate = QStringLiteral( "%1 %2" ).arg( base ).arg( i );
    if ( !names.contains( candidate ) )
      return candidate;
  }
}
