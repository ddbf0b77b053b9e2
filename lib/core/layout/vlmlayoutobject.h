#ifndef VLMLAYOUTOBJECT_H
#define VLMLAYOUTOBJECT_H

#include "velm_core.h"
#include "vlmexpressioncontextgenerator.h"
#include "vlmpropertycollection.h"
#include "vlmpropertydefinition.h"

#include <QDomDocument>
#include <QDomElement>
#include <QObject>
#include <QPointer>
#include <QVariant>

#include "vlmlayout.h"

class VlmReadWriteContext;

/**
 * The base of the objects of a print layout: it knows its layout, keeps data-defined
 * property overrides and custom properties (among them the object's user variables), and
 * builds the expression context in which the overrides are evaluated. Attaching an object to
 * a layout does not pass ownership to the layout.
 */
class VELM_CORE_EXPORT VlmLayoutObject : public QObject, public VlmExpressionContextGenerator
{
    Q_OBJECT

  public:
    //! The keys of the data-defined property overrides of layout objects.
    enum DataDefinedProperty
    {
      NoProperty = 0,
      AllProperties,
      TestProperty,
      PresetPaperSize,
      PaperWidth,
      PaperHeight,
      NumPages,
      PaperOrientation,
      PageNumber,
      PositionX,
      PositionY,
      ItemWidth,
      ItemHeight,
      ItemRotation,
      Transparency,
      Opacity,
      BlendMode,
      ExcludeFromExports,
      FrameColor,
      BackgroundColor,
      MapRotation,
      MapScale,
      MapXMin,
      MapYMin,
      MapXMax,
      MapYMax,
      MapAtlasMargin,
      MapLayers,
      MapStylePreset,
      PictureSource,
      PictureSvgBackgroundColor,
      PictureSvgStrokeColor,
      PictureSvgStrokeWidth,
      SourceUrl,
      LegendTitle,
      LegendColumnCount,
      ScalebarFillColor,
      ScalebarFillColor2,
      ScalebarLineColor,
      ScalebarLineWidth,
      AttributeTableSourceLayer,
    };

    enum PropertyValueType
    {
      EvaluatedValue = 0,
      OriginalValue,
    };

    //! The definitions of the data-defined properties of layout objects.
    static const VlmPropertiesDefinition &propertyDefinitions();

    //! An object of \a layout (which may be null); the layout does not own it.
    explicit VlmLayoutObject( VlmLayout *layout );

    //! The layout of the object, or null.
    const VlmLayout *layout() const { return mLayout; }
    VlmLayout *layout() { return mLayout; }

    //! The object's data-defined property overrides.
    VlmPropertyCollection &dataDefinedProperties() { return mDataDefinedProperties; }
    const VlmPropertyCollection &dataDefinedProperties() const { return mDataDefinedProperties; }
    void setDataDefinedProperties( const VlmPropertyCollection &collection ) { mDataDefinedProperties = collection; }

    void setCustomProperty( const QString &key, const QVariant &value );
    QVariant customProperty( const QString &key, const QVariant &defaultValue = QVariant() ) const;
    void removeCustomProperty( const QString &key );
    QStringList customProperties() const;

    //! The global, project and layout scopes.
    VlmExpressionContext createExpressionContext() const override;

    //! Refreshes the object, recalculating its property overrides; the base does nothing.
    virtual void refresh() {}

    //! Writes a value of a custom property or variable as a child element of \a parent.
    static void writeVariant( QDomElement &parent, QDomDocument &document, const QString &key, const QVariant &value );
    //! Reads a value written by writeVariant().
    static QVariant readVariant( const QDomElement &element );

  signals:
    //! Emitted when the object's properties change.
    void changed();

  protected:
    //! Stores the object's properties within \a parentElement.
    bool writeObjectPropertiesToElement( QDomElement &parentElement, QDomDocument &document, const VlmReadWriteContext &context ) const;
    //! Sets the object's properties from the element written by writeObjectPropertiesToElement().
    bool readObjectPropertiesFromElement( const QDomElement &parentElement, const QDomDocument &document, const VlmReadWriteContext &context );

    QPointer<VlmLayout> mLayout;
    VlmPropertyCollection mDataDefinedProperties;

  private:
    QVariantMap mCustomProperties;
};

#endif // VLMLAYOUTOBJECT_H
