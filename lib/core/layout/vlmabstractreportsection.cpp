/*
 * Steps through a tree of report sections one layout at a time, and moves the same tree to and
 * from XML. A section is a small state machine: each call of next() moves on until a layout is
 * ready, which layout() then returns, and while the children run the calls are handed to the
 * current child. beginRender() comes before the first next(), and endRender() also closes a child
 * left halfway. The context travels down the tree through setContext(), and a sub-class can change
 * in nextBody() what its children get. A section owns its header, footer and children.
 */
#include "vlmabstractreportsection.h"
#include "vlmlayout.h"
#include "vlmlayoutreportcontext.h"
#include "vlmreadwritecontext.h"
#include "vlmreport.h"
#include "vlmreportsectionfieldgroup.h"
#include "vlmreportsectionlayout.h"
#include "vlmvectorlayer.h"

VlmAbstractReportSection::VlmAbstractReportSection( VlmAbstractReportSection *parentSection )
  : mParent( parentSection )
{
}

VlmAbstractReportSection::~VlmAbstractReportSection()
{
  // The header and footer go with their unique_ptr; the children are plain pointers and have to be
  // deleted here.
  qDeleteAll( mChildren );
}

// Climbs the parent chain to the nearest report, so a section that hangs below no report gets
// null.
VlmProject *VlmAbstractReportSection::project()
{
  VlmAbstractReportSection *section = this;
  while ( section )
  {
    if ( VlmReport *report = dynamic_cast<VlmReport *>( section ) )
      return report->layoutProject();
    section = section->parentSection();
  }
  return nullptr;
}

void VlmAbstractReportSection::setHeader( VlmLayout *header )
{
  // Without this test, setting the current header again would make reset() delete the very layout
  // it goes on holding.
  if ( header == mHeader.get() )
    return;
  mHeader.reset( header );
}

void VlmAbstractReportSection::setFooter( VlmLayout *footer )
{
  if ( footer == mFooter.get() )
    return;
  mFooter.reset( footer );
}

int VlmAbstractReportSection::row() const
{
  // A section can name a parent that does not list it, as right after construction; indexOf() then
  // gives -1, which is raised to 0.
  if ( mParent )
    return std::max( 0, mParent->childSections().indexOf( const_cast<VlmAbstractReportSection *>( this ) ) );
  return 0;
}

VlmAbstractReportSection *VlmAbstractReportSection::childSection( int index )
{
  if ( index < 0 || index >= mChildren.count() )
    return nullptr;
  return mChildren.at( index );
}

void VlmAbstractReportSection::appendChild( VlmAbstractReportSection *section )
{
  insertChild( mChildren.count(), section );
}

void VlmAbstractReportSection::insertChild( int index, VlmAbstractReportSection *section )
{
  // A section listed twice would be deleted twice by the destructor.
  if ( !section || mChildren.contains( section ) || isAncestorOrSelf( section ) )
    return;
  section->setParentSection( this );
  // With three children, index 10 becomes 3 (the end) and index -1 becomes 0.
  index = std::max( 0, std::min( index, mChildren.count() ) );
  mChildren.insert( index, section );
}

bool VlmAbstractReportSection::isAncestorOrSelf( const VlmAbstractReportSection *section ) const
{
  // a section among its own descendants would iterate and delete itself without end
  for ( const VlmAbstractReportSection *s = this; s; s = s->mParent )
  {
    if ( s == section )
      return true;
  }
  return false;
}

void VlmAbstractReportSection::removeChild( VlmAbstractReportSection *section )
{
  if ( !section || !mChildren.contains( section ) )
    return;
  mChildren.removeAll( section );
  delete section;
}

void VlmAbstractReportSection::removeChildAt( int index )
{
  if ( index < 0 || index >= mChildren.count() )
    return;
  delete mChildren.takeAt( index );
}

void VlmAbstractReportSection::setContext( const VlmReportSectionContext &context )
{
  // mContext serves the header and footer, mChildContext the body and the children; they start
  // equal, and nextBody() may change the second for each step.
  mContext = context;
  mChildContext = context;
}

void VlmAbstractReportSection::prepareLayout( VlmLayout *layout, const VlmReportSectionContext &context )
{
  if ( !layout )
    return;
  // Signals stay off while the layer changes, so that nothing listening to the report context sees
  // the new layer together with the old feature.
  layout->reportContext()->blockSignals( true );
  layout->reportContext()->setLayer( context.currentLayer );
  layout->reportContext()->blockSignals( false );
  layout->reportContext()->setFeature( context.feature );
}

VlmLayout *VlmAbstractReportSection::layout()
{
  return mCurrentLayout.data();
}

// Does the work of reset(), and also restarts the step number and copies the section's own context
// over the children's, so that nothing of an earlier run's last body step is left in it.
bool VlmAbstractReportSection::beginRender()
{
  mNextSection = Header;
  mNextChild = 0;
  mChildStarted = false;
  mBodyStepped = false;
  mBodiesDone = false;
  mCurrentLayout = nullptr;
  mStep = 0;
  mRunChildren = true;
  mChildContext = mContext;
  return true;
}

bool VlmAbstractReportSection::endRender()
{
  // A run may be ended before next() has answered false. The child still running then gets its own
  // endRender(), which passes the call on to the child it has started itself.
  if ( mChildStarted )
  {
    if ( VlmAbstractReportSection *child = childSection( mNextChild ) )
      child->endRender();
    mChildStarted = false;
  }
  mCurrentLayout = nullptr;
  return true;
}

void VlmAbstractReportSection::reset()
{
  mNextSection = Header;
  mNextChild = 0;
  mChildStarted = false;
  mBodyStepped = false;
  mBodiesDone = false;
  mCurrentLayout = nullptr;
  mRunChildren = true;
}

bool VlmAbstractReportSection::prepareHeader()
{
  return true;
}

bool VlmAbstractReportSection::prepareFooter()
{
  return true;
}

void VlmAbstractReportSection::reloadSettings()
{
  if ( mHeader )
    mHeader->reloadSettings();
  if ( mFooter )
    mFooter->reloadSettings();
  for ( VlmAbstractReportSection *child : qAsConst( mChildren ) )
    child->reloadSettings();
}

// Goes round the states until one gives a layout; a state without one only sets the state that
// follows. A section with a header, one body step, two children of one layout each and a footer
// answers true five times and false at the sixth call.
bool VlmAbstractReportSection::next()
{
  // A bound on the number of empty steps guards against sections whose nextBody() keeps
  // answering ok without a layout or an end.
  for ( int guard = 0; guard < 10000000; ++guard )
  {
    switch ( mNextSection )
    {
      case Header:
        mNextSection = Body;
        if ( mHeaderEnabled && mHeader && prepareHeader() )
        {
          prepareLayout( mHeader.get(), mContext );
          mCurrentLayout = mHeader.get();
          ++mStep;
          return true;
        }
        break;

      case Body:
      {
        bool ok = false;
        // Set again before each step, so that a nextBody() that turns the children off does so for
        // that step only.
        mRunChildren = true;
        VlmLayout *body = nextBody( ok );
        if ( !ok )
        {
          // Entered once in a run at most: mBodyStepped bars a second entry, and mBodiesDone sends
          // the finished children on to the footer instead of back to the body.
          if ( !mBodyStepped && mChildrenWithoutBody && !mChildren.isEmpty() )
          {
            // a section without body steps of its own (a report) still runs its children once
            mBodyStepped = true;
            mBodiesDone = true;
            mChildContext = mContext;
            mRunChildren = true;
            mNextSection = Children;
            mNextChild = 0;
            mChildStarted = false;
          }
          else
            mNextSection = Footer;
          break;
        }
        mBodyStepped = true;
        mNextSection = Children;
        mNextChild = 0;
        mChildStarted = false;
        if ( body )
        {
          // The body shares the children's context, which nextBody() may just have changed, while
          // the header and footer get the section's own.
          prepareLayout( body, mChildContext );
          mCurrentLayout = body;
          ++mStep;
          return true;
        }
        break;
      }

      case Children:
      {
        if ( !mRunChildren || mNextChild >= mChildren.count() )
        {
          mNextSection = mBodiesDone ? Footer : Body;
          break;
        }
        VlmAbstractReportSection *child = mChildren.at( mNextChild );
        if ( !mChildStarted )
        {
          // The child starts afresh for every body step: with three steps it is begun three times,
          // each time with that step's context. The context goes in before beginRender(), which
          // copies it for the child's own children.
          child->setContext( mChildContext );
          child->reset();
          child->beginRender();
          mChildStarted = true;
        }
        if ( child->next() )
        {
          mCurrentLayout = child->layout();
          ++mStep;
          return true;
        }
        // The loop goes on to the next child within the same call, so a child without layouts
        // costs the caller no step.
        child->endRender();
        mChildStarted = false;
        ++mNextChild;
        break;
      }

      case Footer:
        // Set before the test, so that the call after a returned footer reaches the end, where
        // next() keeps answering false until the section is restarted.
        mNextSection = End;
        if ( mFooterEnabled && mFooter && prepareFooter() )
        {
          prepareLayout( mFooter.get(), mContext );
          mCurrentLayout = mFooter.get();
          ++mStep;
          return true;
        }
        break;

      case End:
        mCurrentLayout = nullptr;
        return false;
    }
  }
  mCurrentLayout = nullptr;
  return false;
}

QString VlmAbstractReportSection::filePath( const QString &baseFilePath, const QString &extension )
{
  // Numbered from the base path: the name holds no feature value, so it cannot leave the folder.
  QString base = baseFilePath;
  // The extension is cut off so that it does not end up in the middle of the name. At step 3,
  // "out/report.pdf" with ".pdf" gives "out/report_0003.pdf"; the extension is used as given, so
  // it has to bring its dot.
  if ( !extension.isEmpty() && base.endsWith( extension, Qt::CaseInsensitive ) )
    base.chop( extension.length() );
  return QStringLiteral( "%1_%2%3" ).arg( base ).arg( mStep, 4, 10, QLatin1Char( '0' ) ).arg( extension );
}

void VlmAbstractReportSection::copyCommonProperties( VlmAbstractReportSection *destination ) const
{
  if ( !destination || destination == this )
    return;
  destination->mHeaderEnabled = mHeaderEnabled;
  destination->mFooterEnabled = mFooterEnabled;
  // The layouts are cloned because each section deletes its own. VlmLayout::clone() gives null
  // without a QApplication, and the copy then has no header or footer.
  destination->setHeader( mHeader ? mHeader->clone() : nullptr );
  destination->setFooter( mFooter ? mFooter->clone() : nullptr );
  destination->mContext = mContext;
  for ( const VlmAbstractReportSection *child : mChildren )
  {
    if ( VlmAbstractReportSection *copy = child->clone() )
      destination->appendChild( copy );
  }
}

namespace
{
  void writeLayoutElement( QDomElement &parent, const QString &tag, const VlmLayout *layout, QDomDocument &document, const VlmReadWriteContext &context )
  {
    if ( !layout )
      return;
    QDomElement element = document.createElement( tag );
    element.appendChild( layout->writeXml( document, context ) );
    parent.appendChild( element );
  }

  VlmLayout *readLayoutElement( const QDomElement &parent, const QString &tag, VlmProject *project, const QDomDocument &document, const VlmReadWriteContext &context )
  {
    const QDomElement element = parent.firstChildElement( tag ).firstChildElement( QStringLiteral( "Layout" ) );
    // Null leaves the section without that header or footer: the element is absent, no scene can
    // be made, or the reading fails, in which case the unique_ptr frees the new layout.
    if ( element.isNull() || !VlmLayout::sceneAvailable() )
      return nullptr;
    std::unique_ptr<VlmLayout> layout( new VlmLayout( project ) );
    if ( !layout->readXml( element, document, context ) )
      return nullptr;
    return layout.release();
  }
}

bool VlmAbstractReportSection::writeXml( QDomElement &parentElement, QDomDocument &document, const VlmReadWriteContext &context ) const
{
  QDomElement element = document.createElement( QStringLiteral( "Section" ) );
  element.setAttribute( QStringLiteral( "type" ), type() );
  element.setAttribute( QStringLiteral( "headerEnabled" ), mHeaderEnabled ? 1 : 0 );
  element.setAttribute( QStringLiteral( "footerEnabled" ), mFooterEnabled ? 1 : 0 );
  writeLayoutElement( element, QStringLiteral( "header" ), mHeader.get(), document, context );
  writeLayoutElement( element, QStringLiteral( "footer" ), mFooter.get(), document, context );
  QDomElement children = document.createElement( QStringLiteral( "children" ) );
  for ( const VlmAbstractReportSection *child : mChildren )
    child->writeXml( children, document, context );
  element.appendChild( children );
  const bool ok = writePropertiesToElement( element, document, context );
  parentElement.appendChild( element );
  return ok;
}

bool VlmAbstractReportSection::readXml( const QDomElement &sectionElement, const QDomDocument &document, const VlmReadWriteContext &context )
{
  // Takes either the "Section" element itself or an element that holds one as a direct child.
  QDomElement element = sectionElement;
  if ( element.tagName() != QLatin1String( "Section" ) )
    element = sectionElement.firstChildElement( QStringLiteral( "Section" ) );
  if ( element.isNull() )
    return false;

  mHeaderEnabled = element.attribute( QStringLiteral( "headerEnabled" ), QStringLiteral( "0" ) ).toInt();
  mFooterEnabled = element.attribute( QStringLiteral( "footerEnabled" ), QStringLiteral( "0" ) ).toInt();
  // Found through the parents, so a section read before it hangs below a report gives its layouts
  // a null project.
  VlmProject *p = project();
  setHeader( readLayoutElement( element, QStringLiteral( "header" ), p, document, context ) );
  setFooter( readLayoutElement( element, QStringLiteral( "footer" ), p, document, context ) );

  qDeleteAll( mChildren );
  mChildren.clear();
  bool ok = true;
  const QDomElement children = element.firstChildElement( QStringLiteral( "children" ) );
  for ( QDomElement child = children.firstChildElement( QStringLiteral( "Section" ) ); !child.isNull(); child = child.nextSiblingElement( QStringLiteral( "Section" ) ) )
  {
    std::unique_ptr<VlmAbstractReportSection> section( createSection( child.attribute( QStringLiteral( "type" ) ), this ) );
    if ( !section )
    {
      // A section of unknown type makes the result false, but the sections after it are still
      // read.
      ok = false;
      continue;
    }
    // From here the child list owns the section, so the unique_ptr lets go of it. A child that
    // fails to read stays in the list and only turns the result to false.
    appendChild( section.get() );
    VlmAbstractReportSection *s = section.release();
    if ( !s->readXml( child, document, context ) )
      ok = false;
  }
  return readPropertiesFromElement( element, document, context ) && ok;
}

bool VlmAbstractReportSection::writePropertiesToElement( QDomElement &, QDomDocument &, const VlmReadWriteContext & ) const
{
  return true;
}

bool VlmAbstractReportSection::readPropertiesFromElement( const QDomElement &, const QDomDocument &, const VlmReadWriteContext & )
{
  return true;
}

VlmAbstractReportSection *VlmAbstractReportSection::createSection( const QString &type, VlmAbstractReportSection *parent )
{
  // The strings have to match what type() returns, since writeXml() stores that as the type
  // attribute.
  if ( type == QLatin1String( "SectionLayout" ) )
    return new VlmReportSectionLayout( parent );
  if ( type == QLatin1String( "SectionFieldGroup" ) )
    return new VlmReportSectionFieldGroup( parent );
  return nullptr;
}
