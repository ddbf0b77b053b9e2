#ifndef VLMMAPLAYERSTYLEMANAGER_H
#define VLMMAPLAYERSTYLEMANAGER_H

#include "velm_core.h"
#include "vlmmaplayerstyle.h"

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QStringList>

class VlmMapLayer;

/**
 * Keeps the named styles of one layer and which of them is current. A new manager records
 * the layer's present style as the default style, whose name is the empty string, and makes
 * it current. The manager always holds at least one style, the current one, whose entry holds
 * no data: the layer itself holds it.
 */
class VELM_CORE_EXPORT VlmMapLayerStyleManager : public QObject
{
    Q_OBJECT

  public:
    //! A manager of the styles of \a layer, which must not be null; it becomes the layer's child.
    explicit VlmMapLayerStyleManager( VlmMapLayer *layer );
    ~VlmMapLayerStyleManager() override = default;

    //! The layer whose styles are kept.
    VlmMapLayer *layer() const { return mLayer; }

    //! Back to one default style, which is current.
    void reset();

    //! Reads the styles from \a mgrElement ("map-layer-style-manager").
    void readXml( const QDomElement &mgrElement );
    //! Writes the styles into \a mgrElement.
    void writeXml( QDomElement &mgrElement ) const;

    //! The names of the styles.
    QStringList styles() const { return mStyles.keys(); }
    //! The styles by name; the current one holds the layer's present style.
    QMap<QString, VlmMapLayerStyle> mapLayerStyles() const;
    //! The style \a name; the current one is read from the layer.
    VlmMapLayerStyle style( const QString &name ) const;

    //! Adds \a style under \a name; false when the name is used or the style is invalid.
    bool addStyle( const QString &name, const VlmMapLayerStyle &style );
    //! Adds a copy of the current style under \a name.
    bool addStyleFromLayer( const QString &name );
    //! Removes the style \a name; false when it does not exist or is the last one.
    bool removeStyle( const QString &name );
    //! Renames a style; false when it does not exist or \a newName is used.
    bool renameStyle( const QString &name, const QString &newName );

    //! The name of the current style.
    QString currentStyle() const { return mCurrentStyle; }
    //! Makes \a name current and applies it to the layer; false when it does not exist.
    bool setCurrentStyle( const QString &name );

    /**
     * Puts a style on the layer temporarily: \a styleDef is the name of a stored style or the
     * XML text of a whole style. Every call must be paired with restoreOverrideStyle(); false
     * when an override is already in force or the style cannot be applied.
     */
    bool setOverrideStyle( const QString &styleDef );
    //! Gives the layer back the style it had before setOverrideStyle().
    bool restoreOverrideStyle();

    //! Whether \a styleName is the name of the default style.
    static bool isDefault( const QString &styleName ) { return styleName.isEmpty(); }

  signals:
    void currentStyleChanged( const QString &currentName );
    void styleRenamed( const QString &oldName, const QString &newName );
    void styleRemoved( const QString &name );
    void styleAdded( const QString &name );

  private:
    QPointer<VlmMapLayer> mLayer;
    QMap<QString, VlmMapLayerStyle> mStyles;
    QString mCurrentStyle;
    VlmMapLayerStyle *mOverriddenOriginalStyle = nullptr;
};

#endif // VLMMAPLAYERSTYLEMANAGER_H
