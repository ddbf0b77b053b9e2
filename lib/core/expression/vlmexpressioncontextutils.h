#ifndef VLMEXPRESSIONCONTEXTUTILS_H
#define VLMEXPRESSIONCONTEXTUTILS_H

#include "velm_core.h"
#include "vlmexpressioncontext.h"
#include "vlmexpressioncontextscope.h"
#include "vlmfeature.h"
#include "vlmfields.h"
#include "vlmpointlocator.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

class VlmLayout;
class VlmLayoutAtlas;
class VlmLayoutItem;
class VlmMapLayer;
class VlmMapSettings;
class VlmProcessingAlgorithm;
class VlmProcessingContext;
class VlmProject;
class VlmSymbol;

/**
 * Builds the standard scopes of expression contexts (application, project, layer, layout,
 * atlas, map view, processing, form ...) and keeps the user-defined variables of the
 * application, projects, layers, layouts and layout items.
 */
class VELM_CORE_EXPORT VlmExpressionContextUtils
{
  public:

    //! A new scope with the application-wide variables; the caller owns it.
    static VlmExpressionContextScope *globalScope();

    //! A new scope for a form or table row showing \a formFeature in the mode \a formMode.
    static VlmExpressionContextScope *formScope( const VlmFeature &formFeature = VlmFeature(), const QString &formMode = QString() );

    //! Sets the application-wide variable \a name, overwriting an existing one.
    static void setGlobalVariable( const QString &name, const QVariant &value );

    //! Replaces all application-wide user variables.
    static void setGlobalVariables( const QVariantMap &variables );

    static void removeGlobalVariable( const QString &name );

    //! A new scope with the variables of \a project (which may be null).
    static VlmExpressionContextScope *projectScope( const VlmProject *project );

    static void setProjectVariable( VlmProject *project, const QString &name, const QVariant &value );
    static void setProjectVariables( VlmProject *project, const QVariantMap &variables );
    static void removeProjectVariable( VlmProject *project, const QString &name );

    //! A new scope with the variables of \a layer (which may be null).
    static VlmExpressionContextScope *layerScope( const VlmMapLayer *layer );

    //! New global, project and layer scopes for \a layer, in that order; the caller owns them.
    static QList<VlmExpressionContextScope *> globalProjectLayerScopes( const VlmMapLayer *layer );

    static void setLayerVariable( VlmMapLayer *layer, const QString &name, const QVariant &value );
    static void setLayerVariables( VlmMapLayer *layer, const QVariantMap &variables );

    //! A new scope with the variables of the map view settings.
    static VlmExpressionContextScope *mapSettingsScope( const VlmMapSettings &mapSettings );

    //! A new scope for expressions triggered by a map-tool capture, with its snapping results.
    static VlmExpressionContextScope *mapToolCaptureScope( const QList<VlmPointLocator::Match> &matches );

    /**
     * Sets the symbol variables of \a symbolScope from \a symbol (null: default values) and
     * returns the scope; returns null when \a symbolScope is null.
     */
    static VlmExpressionContextScope *updateSymbolScope( const VlmSymbol *symbol, VlmExpressionContextScope *symbolScope = nullptr );

    //! A new scope with the variables of \a layout (which may be null).
    static VlmExpressionContextScope *layoutScope( const VlmLayout *layout );

    static void setLayoutVariable( VlmLayout *layout, const QString &name, const QVariant &value );
    static void setLayoutVariables( VlmLayout *layout, const QVariantMap &variables );

    //! A new scope with the variables of \a atlas; default atlas variables for null.
    static VlmExpressionContextScope *atlasScope( const VlmLayoutAtlas *atlas );

    //! A new scope with the variables of the layout item \a item (which may be null).
    static VlmExpressionContextScope *layoutItemScope( const VlmLayoutItem *item );

    static void setLayoutItemVariable( VlmLayoutItem *item, const QString &name, const QVariant &value );
    static void setLayoutItemVariables( VlmLayoutItem *item, const QVariantMap &variables );

    //! A new context holding only \a feature and \a fields.
    static VlmExpressionContext createFeatureBasedContext( const VlmFeature &feature, const VlmFields &fields );

    //! A new scope for the processing \a algorithm run with \a parameters in \a context.
    static VlmExpressionContextScope *processingAlgorithmScope( const VlmProcessingAlgorithm *algorithm, const QVariantMap &parameters, VlmProcessingContext &context );

    //! A new scope for a provider notification carrying \a message.
    static VlmExpressionContextScope *notificationScope( const QString &message = QString() );

    //! Registers with the expression engine the functions that context scopes provide.
    static void registerContextFunctions();
};

#endif // VLMEXPRESSIONCONTEXTUTILS_H
