#ifndef VLMEDITFORMCONFIG_H
#define VLMEDITFORMCONFIG_H

#include "velm_core.h"
#include "vlmfields.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <memory>

class QDomNode;
class QDomElement;
class VlmAttributeEditorElement;
class VlmAttributeEditorContainer;
#include "vlmreadwritecontext.h"

/**
 * The configuration of a vector layer's attribute form: its layout (generated, drag and drop
 * tabs and groups, or a .ui file), the tree of attribute editor elements under an invisible root
 * container, per-field read-only and label-on-top flags, the configurations of widgets that are
 * not bound to one field, the Python code that initialises the form, and the pop-up suppression.
 * The initialisation code is only stored: nothing here runs it. Each configuration owns its own
 * element tree; copies hold copies of the tree.
 */
class VELM_CORE_EXPORT VlmEditFormConfig
{
  public:
    struct GroupData
    {
      GroupData() = default;
      GroupData( const QString &name, const QStringList &fields )
        : mName( name ), mFields( fields ) {}
      QString mName;
      QStringList mFields;
    };

    struct TabData
    {
      TabData() = default;
      TabData( const QString &name, const QStringList &fields, const QList<VlmEditFormConfig::GroupData> &groups )
        : mName( name ), mFields( fields ), mGroups( groups ) {}
      QString mName;
      QStringList mFields;
      QList<VlmEditFormConfig::GroupData> mGroups;
    };

    enum EditorLayout
    {
      GeneratedLayout = 0,
      TabLayout = 1,
      UiFileLayout = 2
    };

    enum FeatureFormSuppress
    {
      SuppressDefault = 0,
      SuppressOn = 1,
      SuppressOff = 2
    };

    enum PythonInitCodeSource
    {
      CodeSourceNone = 0,
      CodeSourceFile = 1,
      CodeSourceDialog = 2,
      CodeSourceEnvironment = 3
    };

    VlmEditFormConfig();
    VlmEditFormConfig( const VlmEditFormConfig &o );
    ~VlmEditFormConfig();
    VlmEditFormConfig &operator=( const VlmEditFormConfig &o );
    bool operator==( const VlmEditFormConfig &o ) const;

    //! Adds \a data to the invisible root container; the configuration takes it.
    void addTab( VlmAttributeEditorElement *data );
    QList<VlmAttributeEditorElement *> tabs() const;
    void clearTabs();
    VlmAttributeEditorContainer *invisibleRootContainer();

    EditorLayout layout() const;
    void setLayout( EditorLayout editorLayout );
    QString uiForm() const;
    //! A non-empty path switches the layout to UiFileLayout, an empty one to GeneratedLayout.
    void setUiForm( const QString &ui );

    //! False when a field of that name exists: its editor widget setup is used instead.
    bool setWidgetConfig( const QString &widgetName, const QVariantMap &config );
    QVariantMap widgetConfig( const QString &widgetName ) const;
    bool removeWidgetConfig( const QString &widgetName );

    //! True when set by hand, or when the field cannot be edited (joined or virtual fields).
    bool readOnly( int idx ) const;
    void setReadOnly( int idx, bool readOnly = true );
    bool labelOnTop( int idx ) const;
    void setLabelOnTop( int idx, bool onTop );

    QString initFunction() const;
    void setInitFunction( const QString &function );
    QString initCode() const;
    void setInitCode( const QString &code );
    QString initFilePath() const;
    void setInitFilePath( const QString &filePath );
    PythonInitCodeSource initCodeSource() const;
    void setInitCodeSource( PythonInitCodeSource initCodeSource );
    FeatureFormSuppress suppress() const;
    void setSuppress( FeatureFormSuppress s );

    void readXml( const QDomNode &node, VlmReadWriteContext &context );
    void writeXml( QDomNode &node, const VlmReadWriteContext &context ) const;

    //! Builds an element from its XML (null for an unknown element); the caller owns it.
    VlmAttributeEditorElement *attributeEditorElementFromDomElement( QDomElement &elem, VlmAttributeEditorElement *parent,
        const QString &layerId = QString(), const VlmReadWriteContext &context = VlmReadWriteContext() );

    //! The layer's fields, which decide the read-only state of joined and virtual fields.
    void setFields( const VlmFields &fields ) { mFields = fields; }

  private:
    EditorLayout mEditorLayout = GeneratedLayout;
    std::unique_ptr<VlmAttributeEditorContainer> mInvisibleRootContainer;
    QString mUiFormPath;
    QMap<int, bool> mReadOnly;
    QMap<int, bool> mLabelOnTop;
    QVariantMap mWidgetConfigs;
    QString mInitFunction;
    QString mInitCode;
    QString mInitFilePath;
    PythonInitCodeSource mInitCodeSource = CodeSourceNone;
    FeatureFormSuppress mSuppressForm = SuppressDefault;
    VlmFields mFields;
};

#endif // VLMEDITFORMCONFIG_H
