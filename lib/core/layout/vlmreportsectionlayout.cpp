/*
 * Yields a single body layout once per run of the section. One flag records that the body has been
 * handed out; beginRender() and reset() clear it, so either must come before the section can yield
 * its body again. The body belongs to the section and is copied, written and read along with it.
 */
#include "vlmreportsectionlayout.h"
#include "vlmlayout.h"
#include "vlmreadwritecontext.h"

#include <QCoreApplication>

VlmReportSectionLayout::VlmReportSectionLayout( VlmAbstractReportSection *parentSection )
  : VlmAbstractReportSection( parentSection )
{
}

VlmReportSectionLayout::~VlmReportSectionLayout() = default;

QString VlmReportSectionLayout::description() const
{
  return QCoreApplication::translate( "QObject", "Section" );
}

QIcon VlmReportSectionLayout::icon() const
{
  return QIcon();
}

VlmReportSectionLayout *VlmReportSectionLayout::clone() const
{
  std::unique_ptr<VlmReportSectionLayout> copy( new VlmReportSectionLayout( nullptr ) );
  copyCommonProperties( copy.get() );
  // The body is cloned because both sections delete their own.
  copy->setBody( mBody ? mBody->clone() : nullptr );
  copy->mBodyEnabled = mBodyEnabled;
  return copy.release();
}

bool VlmReportSectionLayout::beginRender()
{
  mBodyDone = false;
  return VlmAbstractReportSection::beginRender();
}

void VlmReportSectionLayout::reset()
{
  // Cleared so that a section inside a group can yield its body again for the next value.
  mBodyDone = false;
  VlmAbstractReportSection::reset();
}

VlmLayout *VlmReportSectionLayout::nextBody( bool &ok )
{
  if ( mBodyDone )
  {
    ok = false;
    return nullptr;
  }
  // Set even when the body is disabled or absent: the first call then returns null with ok true,
  // and the second ends the section with ok false.
  mBodyDone = true;
  ok = true;
  return mBodyEnabled ? mBody.get() : nullptr;
}

void VlmReportSectionLayout::reloadSettings()
{
  VlmAbstractReportSection::reloadSettings();
  if ( mBody )
    mBody->reloadSettings();
}

void VlmReportSectionLayout::setBody( VlmLayout *body )
{
  // Without this check, passing the current body would delete it and keep a pointer to it.
  if ( body == mBody.get() )
    return;
  mBody.reset( body );
}

bool VlmReportSectionLayout::writePropertiesToElement( QDomElement &element, QDomDocument &document, const VlmReadWriteContext &context ) const
{
  element.setAttribute( QStringLiteral( "bodyEnabled" ), mBodyEnabled ? 1 : 0 );
  if ( mBody )
  {
    QDomElement bodyElement = document.createElement( QStringLiteral( "body" ) );
    bodyElement.appendChild( mBody->writeXml( document, context ) );
    element.appendChild( bodyElement );
  }
  return true;
}

bool VlmReportSectionLayout::readPropertiesFromElement( const QDomElement &element, const QDomDocument &document, const VlmReadWriteContext &context )
{
  // A missing attribute counts as enabled.
  mBodyEnabled = element.attribute( QStringLiteral( "bodyEnabled" ), QStringLiteral( "1" ) ).toInt();
  const QDomElement bodyElement = element.firstChildElement( QStringLiteral( "body" ) ).firstChildElement( QStringLiteral( "Layout" ) );
  if ( bodyElement.isNull() )
  {
    setBody( nullptr );
    return true;
  }
  if ( !VlmLayout::sceneAvailable() )
    return false; // the body cannot be built without the widgets application
  // The new body replaces the old one only once it has been read in full.
  std::unique_ptr<VlmLayout> body( new VlmLayout( project() ) );
  if ( !body->readXml( bodyElement, document, context ) )
    return false;
  setBody( body.release() );
  return true;
}
