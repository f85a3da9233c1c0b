#include "AppLogic/Data/DataStore.h"

namespace zt {

DataStore::DataStore(DataContext context) {
    // Follow-up actions reach the store through this object, made before the store itself.
    // Until the store exists (while the initial state is read) actions wait on the main queue.
    context.dispatch = [this, queue = context.mainQueue](const DataAction& action) {
        if (store_) {
            store_->dispatch(action);
        } else if (queue) {
            queue->post([this, action] { store_->dispatch(action); });
        }
    };
    reducer_ = std::make_unique<DataReducer>(std::move(context));
    DataState initial = reducer_->initialState();
    DataReducer* reducer = reducer_.get();
    store_ = std::make_unique<DataStoreCore>(
        [reducer](const DataAction& action, const DataState& state) { return reducer->reduce(action, state); },
        std::move(initial));
}

DataContext connectToGlobals(DataContext context, AppGlobals& globals) {
    AppGlobals* app = &globals;
    context.dispatchInterface = [app](const InterfaceAction& action) { app->interfaceStore().dispatch(action); };
    context.interfaceBlocker = [app] { return app->interfaceStore().state().gallery->blockedByWorker; };
    context.reportAction = [app](const DataAction& action) { app->event().trackDataAction(action); };
    // Named events go where the program sent them, else to the globals' layer.
    if (!context.sendEvent) {
        context.sendEvent = [app](const std::string& name) { app->crashReporting().trackEvent(name); };
    }
    return context;
}

std::function<std::shared_ptr<DataStoreAccess>()> makeDataStoreFactory(DataContext context,
                                                                        std::function<AppGlobals&()> globals) {
    return [context = std::move(context), globals = std::move(globals)]() -> std::shared_ptr<DataStoreAccess> {
        return std::make_shared<DataStore>(connectToGlobals(context, globals()));
    };
}

}  // namespace zt
