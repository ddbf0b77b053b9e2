/*
 * Holds the settings of an attribute form and moves them to and from XML. The form's elements hang
 * as a tree under a root container that is never saved itself: writing stores its children, and
 * reading rebuilds them recursively under the existing root. The layer's fields are kept beside
 * the settings but are neither saved nor compared; they decide which fields are forced to
 * read-only, which widget names are refused and which index a field element gets. They therefore
 * need to be set before reading for field names to be resolved.
 */
#include "vlmeditformconfig.h"
#include "vlmattributeeditorcontainer.h"
#include "vlmattributeeditorfield.h"
#include "vlmattributeeditorrelation.h"
#include "vlmattributeeditorqmlelement.h"
#include "vlmxmlutils.h"
#include "vlmproject.h"
#include "vlmrelationmanager.h"

#include <QDomDocument>
#include <QDomElement>

namespace
{
  // The root has no parent element; the constructor's unique_ptr takes ownership of it.
  VlmAttributeEditorContainer *newRoot()
  {
    return new VlmAttributeEditorContainer( QStringLiteral( "invisible root container" ), nullptr );
  }

  // Flags are stored by field index, not by name, so they belong to a position in the layer's
  // fields. QMap iterates in key order, so equal maps give equal XML.
  void writeFlags( QDomElement &parent, QDomDocument &doc, const QString &tag, const QMap<int, bool> &flags )
  {
    QDomElement e = doc.createElement( tag );
    for ( auto it = flags.constBegin(); it != flags.constEnd(); ++it )
    {
      QDomElement f = doc.createElement( QStringLiteral( "field" ) );
      f.setAttribute( QStringLiteral( "index" ), it.key() );
      f.setAttribute( QStringLiteral( "value" ), it.value() ? 1 : 0 );
      e.appendChild( f );
    }
    parent.appendChild( e );
  }

  QMap<int, bool> readFlags( const QDomNode &node, const QString &tag )
  {
    QMap<int, bool> flags;
    // When the tag is missing, this is a null element without children: the loop doesn't run and
    // the result is an empty map.
    const QDomElement e = node.firstChildElement( tag );
    for ( QDomElement f = e.firstChildElement( QStringLiteral( "field" ) ); !f.isNull(); f = f.nextSiblingElement( QStringLiteral( "field" ) ) )
      flags.insert( f.attribute( QStringLiteral( "index" ) ).toInt(), f.attribute( QStringLiteral( "value" ) ).toInt() != 0 );
    return flags;
  }

  void addTextElement( QDomElement &parent, QDomDocument &doc, const QString &tag, const QString &text )
  {
    QDomElement e = doc.createElement( tag );
    e.appendChild( doc.createTextNode( text ) );
    parent.appendChild( e );
  }
}

VlmEditFormConfig::VlmEditFormConfig()
  : mInvisibleRootContainer( newRoot() )
{
}

// The tree is copied rather than shared, because each configuration deletes its own root through
// unique_ptr.
VlmEditFormConfig::VlmEditFormConfig( const VlmEditFormConfig &o )
  : mEditorLayout( o.mEditorLayout )
  , mInvisibleRootContainer( new VlmAttributeEditorContainer( *o.mInvisibleRootContainer ) )
  , mUiFormPath( o.mUiFormPath )
  , mReadOnly( o.mReadOnly )
  , mLabelOnTop( o.mLabelOnTop )
  , mWidgetConfigs( o.mWidgetConfigs )
  , mInitFunction( o.mInitFunction )
  , mInitCode( o.mInitCode )
  , mInitFilePath( o.mInitFilePath )
  , mInitCodeSource( o.mInitCodeSource )
  , mSuppressForm( o.mSuppressForm )
  , mFields( o.mFields )
{
}

VlmEditFormConfig::~VlmEditFormConfig() = default;

VlmEditFormConfig &VlmEditFormConfig::operator=( const VlmEditFormConfig &o )
{
  if ( this == &o )
    return *this;
  mEditorLayout = o.mEditorLayout;
  // This deletes the old root, so a pointer obtained earlier from invisibleRootContainer() is no
  // longer valid.
  mInvisibleRootContainer.reset( new VlmAttributeEditorContainer( *o.mInvisibleRootContainer ) );
  mUiFormPath = o.mUiFormPath;
  mReadOnly = o.mReadOnly;
  mLabelOnTop = o.mLabelOnTop;
  mWidgetConfigs = o.mWidgetConfigs;
  mInitFunction = o.mInitFunction;
  mInitCode = o.mInitCode;
  mInitFilePath = o.mInitFilePath;
  mInitCodeSource = o.mInitCodeSource;
  mSuppressForm = o.mSuppressForm;
  mFields = o.mFields;
  return *this;
}

// The plain members are compared first, so the trees are turned into XML only when all of those
// agree. The layer's fields are left out: two configurations with the same settings are equal even
// if their fields differ.
bool VlmEditFormConfig::operator==( const VlmEditFormConfig &o ) const
{
  if ( mEditorLayout != o.mEditorLayout || mUiFormPath != o.mUiFormPath || mReadOnly != o.mReadOnly
       || mLabelOnTop != o.mLabelOnTop || mWidgetConfigs != o.mWidgetConfigs || mInitFunction != o.mInitFunction
       || mInitCode != o.mInitCode || mInitFilePath != o.mInitFilePath || mInitCodeSource != o.mInitCodeSource
       || mSuppressForm != o.mSuppressForm )
    return false;
  // the element trees are equal when they save the same XML
  QDomDocument a, b;
  a.appendChild( mInvisibleRootContainer->toDomElement( a ) );
  b.appendChild( o.mInvisibleRootContainer->toDomElement( b ) );
  return a.toString() == b.toString();
}

void VlmEditFormConfig::addTab( VlmAttributeEditorElement *data )
{
  mInvisibleRootContainer->addChildElement( data );
}

// The pointers still belong to the tree; callers must not delete them.
QList<VlmAttributeEditorElement *> VlmEditFormConfig::tabs() const
{
  return mInvisibleRootContainer->children();
}

void VlmEditFormConfig::clearTabs()
{
  mInvisibleRootContainer->clear();
}

VlmAttributeEditorContainer *VlmEditFormConfig::invisibleRootContainer()
{
  return mInvisibleRootContainer.get();
}

VlmEditFormConfig::EditorLayout VlmEditFormConfig::layout() const { return mEditorLayout; }
void VlmEditFormConfig::setLayout( EditorLayout editorLayout ) { mEditorLayout = editorLayout; }
QString VlmEditFormConfig::uiForm() const { return mUiFormPath; }

void VlmEditFormConfig::setUiForm( const QString &ui )
{
  // the path (or URL) is kept as given; the form file is read by the user interface
  mUiFormPath = ui;
  // This replaces any layout set before, so an empty path also ends a TabLayout. A caller that
  // wants another layout calls setLayout() afterwards.
  mEditorLayout = ui.isEmpty() ? GeneratedLayout : UiFileLayout;
}

bool VlmEditFormConfig::setWidgetConfig( const QString &widgetName, const QVariantMap &config )
{
  // Only the names given through setFields() are refused; before that call there are no fields and
  // every name is accepted.
  if ( mFields.indexOf( widgetName ) != -1 )
    return false;
  mWidgetConfigs[widgetName] = config;
  return true;
}

QVariantMap VlmEditFormConfig::widgetConfig( const QString &widgetName ) const
{
  // An unknown name gives an invalid QVariant, which toMap() turns into an empty map.
  return mWidgetConfigs.value( widgetName ).toMap();
}

bool VlmEditFormConfig::removeWidgetConfig( const QString &widgetName )
{
  return mWidgetConfigs.remove( widgetName ) != 0;
}

// The origin of the field comes before the flag: after setReadOnly( 3, false ) on a joined field
// 3, the answer is still true. An index outside the known fields goes straight to the flag, which
// is false when nothing was stored.
bool VlmEditFormConfig::readOnly( int idx ) const
{
  if ( idx >= 0 && idx < mFields.count() )
  {
    const VlmFields::FieldOrigin origin = mFields.fieldOrigin( idx );
    if ( origin == VlmFields::OriginJoin || origin == VlmFields::OriginExpression )
      return true;
  }
  return mReadOnly.value( idx, false );
}

// Setting false stores an entry instead of removing one, so the configuration then differs, for
// operator==, from one whose flag was never touched.
void VlmEditFormConfig::setReadOnly( int idx, bool readOnly ) { mReadOnly[idx] = readOnly; }
bool VlmEditFormConfig::labelOnTop( int idx ) const { return mLabelOnTop.value( idx, false ); }
void VlmEditFormConfig::setLabelOnTop( int idx, bool onTop ) { mLabelOnTop[idx] = onTop; }
QString VlmEditFormConfig::initFunction() const { return mInitFunction; }
void VlmEditFormConfig::setInitFunction( const QString &function ) { mInitFunction = function; }
QString VlmEditFormConfig::initCode() const { return mInitCode; }
void VlmEditFormConfig::setInitCode( const QString &code ) { mInitCode = code; }
QString VlmEditFormConfig::initFilePath() const { return mInitFilePath; }
void VlmEditFormConfig::setInitFilePath( const QString &filePath ) { mInitFilePath = filePath; }
VlmEditFormConfig::PythonInitCodeSource VlmEditFormConfig::initCodeSource() const { return mInitCodeSource; }
void VlmEditFormConfig::setInitCodeSource( PythonInitCodeSource initCodeSource ) { mInitCodeSource = initCodeSource; }
VlmEditFormConfig::FeatureFormSuppress VlmEditFormConfig::suppress() const { return mSuppressForm; }
void VlmEditFormConfig::setSuppress( FeatureFormSuppress s ) { mSuppressForm = s; }

void VlmEditFormConfig::writeXml( QDomNode &node, const VlmReadWriteContext & ) const
{
  // New elements have to be created by the document that owns the node; without one, nothing is
  // written.
  if ( node.isNull() || node.ownerDocument().isNull() )
    return;
  QDomDocument doc = node.ownerDocument();
  QDomElement formElement = doc.createElement( QStringLiteral( "editform" ) );
  formElement.setAttribute( QStringLiteral( "version" ), 1 );
  // The enums are saved as their numbers, so changing an enumerator's value would change the
  // meaning of saved forms.
  formElement.setAttribute( QStringLiteral( "layout" ), static_cast<int>( mEditorLayout ) );
  formElement.setAttribute( QStringLiteral( "suppress" ), static_cast<int>( mSuppressForm ) );
  addTextElement( formElement, doc, QStringLiteral( "uiform" ), mUiFormPath );
  QDomElement init = doc.createElement( QStringLiteral( "init" ) );
  init.setAttribute( QStringLiteral( "source" ), static_cast<int>( mInitCodeSource ) );
  addTextElement( init, doc, QStringLiteral( "function" ), mInitFunction );
  addTextElement( init, doc, QStringLiteral( "filepath" ), mInitFilePath );
  QDomElement code = doc.createElement( QStringLiteral( "code" ) );
  // In a CDATA section the characters < and & of the code are stored without escaping.
  code.appendChild( doc.createCDATASection( mInitCode ) );
  init.appendChild( code );
  formElement.appendChild( init );
  QDomElement tree = doc.createElement( QStringLiteral( "tabs" ) );
  // Only the root's children are written, since readXml() puts them under a root that already
  // exists.
  for ( const VlmAttributeEditorElement *e : mInvisibleRootContainer->children() )
    tree.appendChild( e->toDomElement( doc ) );
  formElement.appendChild( tree );
  writeFlags( formElement, doc, QStringLiteral( "readonly" ), mReadOnly );
  writeFlags( formElement, doc, QStringLiteral( "labelontop" ), mLabelOnTop );
  QDomElement widgets = doc.createElement( QStringLiteral( "widgets" ) );
  for ( auto it = mWidgetConfigs.constBegin(); it != mWidgetConfigs.constEnd(); ++it )
  {
    QDomElement w = doc.createElement( QStringLiteral( "widget" ) );
    w.setAttribute( QStringLiteral( "name" ), it.key() );
    w.appendChild( VlmXmlUtils::writeVariant( it.value(), doc ) );
    widgets.appendChild( w );
  }
  formElement.appendChild( widgets );
  node.appendChild( formElement );
}

// Replaces the stored settings with those under "editform"; without that element the configuration
// stays as it was. Missing attributes read as 0, which stands for GeneratedLayout, SuppressDefault
// and CodeSourceNone. The fields from setFields() are kept.
void VlmEditFormConfig::readXml( const QDomNode &node, VlmReadWriteContext &context )
{
  const QDomElement formElement = node.firstChildElement( QStringLiteral( "editform" ) );
  if ( formElement.isNull() )
    return;
  mEditorLayout = static_cast<EditorLayout>( formElement.attribute( QStringLiteral( "layout" ) ).toInt() );
  mSuppressForm = static_cast<FeatureFormSuppress>( formElement.attribute( QStringLiteral( "suppress" ) ).toInt() );
  // Assigned directly because setUiForm() would overwrite the layout just read: a saved layout 1
  // with an empty path would become 0.
  mUiFormPath = formElement.firstChildElement( QStringLiteral( "uiform" ) ).text();
  // the initialisation code is read as text only: loading a configuration never runs it
  const QDomElement init = formElement.firstChildElement( QStringLiteral( "init" ) );
  mInitCodeSource = static_cast<PythonInitCodeSource>( init.attribute( QStringLiteral( "source" ) ).toInt() );
  mInitFunction = init.firstChildElement( QStringLiteral( "function" ) ).text();
  mInitFilePath = init.firstChildElement( QStringLiteral( "filepath" ) ).text();
  mInitCode = init.firstChildElement( QStringLiteral( "code" ) ).text();
  // Without this, reading a second time would add the tabs to those already there.
  mInvisibleRootContainer->clear();
  const QDomElement tree = formElement.firstChildElement( QStringLiteral( "tabs" ) );
  for ( QDomElement e = tree.firstChildElement(); !e.isNull(); e = e.nextSiblingElement() )
  {
    // An unknown tag gives null and is skipped, and the remaining tabs are still read.
    if ( VlmAttributeEditorElement *element = attributeEditorElementFromDomElement( e, mInvisibleRootContainer.get(), QString(), context ) )
      mInvisibleRootContainer->addChildElement( element );
  }
  mReadOnly = readFlags( formElement, QStringLiteral( "readonly" ) );
  mLabelOnTop = readFlags( formElement, QStringLiteral( "labelontop" ) );
  mWidgetConfigs.clear();
  const QDomElement widgets = formElement.firstChildElement( QStringLiteral( "widgets" ) );
  // Entries go straight into the map, without the field name check of setWidgetConfig(), so the
  // ones loaded don't depend on the fields known at this moment.
  for ( QDomElement w = widgets.firstChildElement( QStringLiteral( "widget" ) ); !w.isNull(); w = w.nextSiblingElement( QStringLiteral( "widget" ) ) )
    mWidgetConfigs.insert( w.attribute( QStringLiteral( "name" ) ), VlmXmlUtils::readVariant( w.firstChildElement() ) );
}

// Picks the element type by tag name and calls itself for the children of a container. The new
// element is told its parent but isn't added to it: the caller does that with addChildElement(),
// as the loop below does for nested elements.
VlmAttributeEditorElement *VlmEditFormConfig::attributeEditorElementFromDomElement( QDomElement &elem, VlmAttributeEditorElement *parent,
    const QString &layerId, const VlmReadWriteContext &context )
{
  Q_UNUSED( layerId )
  VlmAttributeEditorElement *element = nullptr;
  const QString name = elem.attribute( QStringLiteral( "name" ) );
  if ( elem.tagName() == QLatin1String( "attributeEditorContainer" ) )
  {
    VlmAttributeEditorContainer *container = new VlmAttributeEditorContainer( name, parent );
    bool ok = false;
    const int cc = elem.attribute( QStringLiteral( "columnCount" ) ).toInt( &ok );
    // At least one column: a missing or non-numeric count gives 1, as do "0" and "-2", while "3"
    // stays 3.
    container->setColumnCount( ok ? qMax( cc, 1 ) : 1 );
    // A container without this attribute becomes a group box, as the default is "1".
    container->setIsGroupBox( elem.attribute( QStringLiteral( "groupBox" ), QStringLiteral( "1" ) ).toInt() != 0 );
    // Without the enabling attribute, toInt() on the empty text gives 0 and the expression is kept
    // but disabled.
    VlmOptionalExpression visibility( VlmExpression( elem.attribute( QStringLiteral( "visibilityExpression" ) ) ),
                                      elem.attribute( QStringLiteral( "visibilityExpressionEnabled" ) ).toInt() != 0 );
    container->setVisibilityExpression( visibility );
    for ( QDomElement child = elem.firstChildElement(); !child.isNull(); child = child.nextSiblingElement() )
    {
      if ( VlmAttributeEditorElement *e = attributeEditorElementFromDomElement( child, container, layerId, context ) )
        container->addChildElement( e );
    }
    element = container;
  }
  else if ( elem.tagName() == QLatin1String( "attributeEditorField" ) )
  {
    bool ok = false;
    int idx = elem.attribute( QStringLiteral( "index" ) ).toInt( &ok );
    if ( !ok )
      idx = -1;
    // The name wins over the saved index, since fields may have moved: a field saved with index 2
    // and now found at 5 gets 5. If the name isn't found, the saved index stays, or -1 if that was
    // no number.
    if ( mFields.count() && mFields.lookupField( name ) >= 0 )
      idx = mFields.lookupField( name );
    element = new VlmAttributeEditorField( name, idx, parent );
  }
  else if ( elem.tagName() == QLatin1String( "attributeEditorRelation" ) )
  {
    VlmAttributeEditorRelation *relation = new VlmAttributeEditorRelation( name, elem.attribute( QStringLiteral( "relation" ) ), parent );
    relation->setShowLinkButton( elem.attribute( QStringLiteral( "showLinkButton" ), QStringLiteral( "1" ) ).toInt() != 0 );
    relation->setShowUnlinkButton( elem.attribute( QStringLiteral( "showUnlinkButton" ), QStringLiteral( "1" ) ).toInt() != 0 );
    // Without a project there is no relation manager to pass on, and the element is returned
    // without init().
    if ( VlmProject::instance() )
      relation->init( VlmProject::instance()->relationManager() );
    element = relation;
  }
  else if ( elem.tagName() == QLatin1String( "attributeEditorQmlElement" ) )
  {
    VlmAttributeEditorQmlElement *qml = new VlmAttributeEditorQmlElement( name, parent );
    qml->setQmlCode( elem.text() );
    element = qml;
  }
  // Applies to every kind of element built above. When the attribute is missing, the element keeps
  // the setting it was constructed with.
  if ( element && elem.hasAttribute( QStringLiteral( "showLabel" ) ) )
    element->setShowLabel( elem.attribute( QStringLiteral( "showLabel" ) ).toInt() != 0 );
  return element;
}
