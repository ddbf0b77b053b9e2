/*
 * Handles a report's name, its copy and its XML form, and leaves the section tree to the base
 * section class. Writing puts the name and the sections into one "Report" element, and reading
 * takes them from such an element.
 */
#include "vlmreport.h"
#include "vlmlayout.h"
#include "vlmreadwritecontext.h"

VlmReport::VlmReport( VlmProject *project )
  : QObject( nullptr )
  , VlmAbstractReportSection( nullptr )
  , mProject( project )
{
}

QIcon VlmReport::icon() const
{
  return QIcon();
}

VlmReport *VlmReport::clone() const
{
  std::unique_ptr<VlmReport> copy( new VlmReport( mProject ) );
  copyCommonProperties( copy.get() );
  copy->mName = mName;
  return copy.release();
}

void VlmReport::setName( const QString &name )
{
  // An unchanged name emits nothing, so a slot that sets the same name again cannot start a loop.
  if ( name == mName )
    return;
  mName = name;
  emit nameChanged( mName );
}

QDomElement VlmReport::writeLayoutXml( QDomDocument &document, const VlmReadWriteContext &context ) const
{
  QDomElement element = document.createElement( QStringLiteral( "Report" ) );
  element.setAttribute( QStringLiteral( "name" ), mName );
  writeXml( element, document, context );
  return element;
}

bool VlmReport::readLayoutXml( const QDomElement &layoutElement, const QDomDocument &document, const VlmReadWriteContext &context )
{
  // Checked first, so that an element of another kind leaves the report as it was.
  if ( layoutElement.tagName() != QLatin1String( "Report" ) )
    return false;
  setName( layoutElement.attribute( QStringLiteral( "name" ) ) );
  return readXml( layoutElement.firstChildElement( QStringLiteral( "Section" ) ), document, context );
}
